/*
 * Finds the lowest risk of a leaf-limited tree by growing every tree, and checks a stored compact
 * record by replaying it on the objects. Both take the data and limits from the search state's
 * globals and share leaf_value and cut. The enumeration cuts a node in every way partitions
 * offers, while the replay cuts it only as the slot says.
 */
#include "support/brute_force_size.h"

#include <algorithm>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "measures/measures.h"
#include "search/state.h"

namespace dulmet_test {
namespace {
using List = std::vector<int>;

double leaf_value(const List& objects) {
  const int n = static_cast<int>(objects.size());
  // An undersized node costs the penalty instead of being ruled out, so splits that produce one
  // stay in the enumeration.
  if (n < dulmet::minnodesize) return dulmet::kPenaltyRisk;
  return getheterogeneity(&n, objects.data());
}

bool may_split(const List& objects, int level, int maxleaves) {
  const int n = static_cast<int>(objects.size());
  if (maxleaves < 2 || level >= dulmet::maxlevel || n <= dulmet::minnodesize) return false;
  const double h = getheterogeneity(&n, objects.data());
  return !veryhomogeneous(&h, &n);
}

template <class GoesLeft>
std::pair<List, List> cut(const List& objects, GoesLeft goes_left) {
  std::pair<List, List> children;
  for (int o : objects) (goes_left(o) ? children.first : children.second).push_back(o);
  return children;
}

// Every way of cutting the node in two along one predictor: at each value
// but the largest of an ordered predictor; by each grouping of the
// categories present, the last present category always on the right.
std::vector<std::pair<List, List>> partitions(const List& objects) {
  std::vector<std::pair<List, List>> out;
  for (int i = 1; i <= dulmet::npred; ++i) {
    std::set<int> values;
    for (int o : objects) values.insert(dulmet::ms(o, i));
    const List present(values.begin(), values.end());
    const int k = static_cast<int>(present.size());
    if (dulmet::categorical(i)) {
      const int ncat = dulmet::ncatx[i - 1];
      if (ncat < 2 || ncat > 31) continue;
      // Bits number the categories present, not their codes, so both children get objects. With 2,
      // 4 and 5 present, masks 1 to 3 send {2}, {4} and {2,4} left.
      for (long mask = 1; mask < (1L << (k - 1)); ++mask) {
        std::set<int> leftcats;
        for (int b = 0; b < k - 1; ++b)
          if (mask >> b & 1) leftcats.insert(present[b]);
        out.push_back(cut(objects, [&](int o) { return leftcats.count(dulmet::ms(o, i)) > 0; }));
      }
    } else {
      for (int t = 0; t + 1 < k; ++t)
        out.push_back(cut(objects, [&](int o) { return dulmet::ms(o, i) <= present[t]; }));
    }
  }
  return out;
}

struct Grown {
  int leaves;
  double risk;
};

// Every tree of the node, one entry per tree, the single leaf first.
std::vector<Grown> grow(const List& objects, int level, int maxleaves) {
  std::vector<Grown> trees{{1, leaf_value(objects)}};
  if (!may_split(objects, level, maxleaves)) return trees;
  for (const auto& children : partitions(objects)) {
    // Each side may use up to maxleaves - 1 because the other needs at least one; the pair is then
    // tested together. With a limit of 4, sides of 3 and 1 or 2 and 2 pass, 3 and 3 do not.
    const auto left = grow(children.first, level + 1, maxleaves - 1);
    const auto right = grow(children.second, level + 1, maxleaves - 1);
    for (const Grown& a : left)
      for (const Grown& b : right)
        if (a.leaves + b.leaves <= maxleaves) trees.push_back({a.leaves + b.leaves, a.risk + b.risk});
  }
  return trees;
}
}  // namespace

double brute_force_size_risk(int maxleaves) {
  List root(dulmet::nobs);
  for (int o = 1; o <= dulmet::nobs; ++o) root[o - 1] = o;
  const double leaf = leaf_value(root);
  if (!may_split(root, 0, maxleaves)) return leaf;
  double best = std::numeric_limits<double>::infinity();
  for (const Grown& t : grow(root, 0, maxleaves))
    if (t.leaves >= 2) best = std::min(best, t.risk);
  // Only boundh is compared, so a split tree is returned even when the single leaf has a lower
  // risk. With no split tree best stays infinite and the leaf is returned.
  return best < dulmet::boundh ? best : leaf;
}

namespace {
struct Replayer {
  const SlotReader& slot;
  int slots;
  RecordReplay result;

  // Keeps the first fault only and returns false, so a caller can stop and report in one return
  // statement.
  bool fail(int k, const std::string& what) {
    if (result.fault.empty()) result.fault = "slot " + std::to_string(k) + ": " + what;
    return false;
  }

  // Replays the block starting at slot k; `size` receives its slot count.
  bool node(int k, const List& objects, int level, int& size) {
    if (k < 1 || k > slots) return fail(k, "outside the record");
    const double p = slot(k, 1);
    if (p == 0.0) {
      for (int v = 2; v <= 4; ++v)
        if (slot(k, v) != 0.0) return fail(k, "leaf with a nonzero value " + std::to_string(v));
      if (slot(k, 5) != leaf_value(objects)) return fail(k, "leaf value is not the leaf's risk");
      // Checking leaves is enough: a split that lies too deep ends in leaves that lie deeper
      // still.
      if (level > dulmet::maxlevel) return fail(k, "leaf below maxlevel");
      size = 1;
      ++result.leaves;
      return true;
    }
    const int i = static_cast<int>(p);
    if (i != p || i < 1 || i > dulmet::npred) return fail(k, "not a predictor");
    const int j = static_cast<int>(slot(k, 2));
    if (slot(k, 3) != 1.0) return fail(k, "left offset is not 1");
    const auto children = cut(objects, [&](int o) {
      const int v = dulmet::ms(o, i);
      if (!dulmet::categorical(i)) return v <= j;
      return v >= 1 && v <= 32 && ((static_cast<unsigned>(j) >> (v - 1)) & 1u);
    });
    if (children.first.empty() || children.second.empty()) return fail(k, "split leaves a child empty");
    int leftsize = 0, rightsize = 0;
    // The left block is replayed first because its size fixes where the right one starts. A left
    // split with two leaves has size 3, so the right offset is 4. Each call moves to a higher
    // slot, so a bad record ends at the slots limit.
    if (!node(k + 1, children.first, level + 1, leftsize)) return false;
    if (slot(k, 4) != leftsize + 1) return fail(k, "right offset is not the left block + 1");
    if (!node(k + leftsize + 1, children.second, level + 1, rightsize)) return false;
    if (slot(k, 5) != slot(k + 1, 5) + slot(k + leftsize + 1, 5))
      return fail(k, "split value is not the sum of its children");
    size = 1 + leftsize + rightsize;
    return true;
  }
};
}  // namespace

RecordReplay replay_size_record(const SlotReader& slot, int slots, bool tail_empty) {
  Replayer r{slot, slots, {}};
  List root(dulmet::nobs);
  for (int o = 1; o <= dulmet::nobs; ++o) root[o - 1] = o;
  int size = 0;
  // After a fault inside the tree nodes stays 0, while leaves keeps the count reached by then.
  if (!r.node(1, root, 0, size)) return r.result;
  r.result.nodes = size;
  if (tail_empty)
    for (int k = size + 1; k <= slots; ++k)
      for (int v = 1; v <= 5; ++v)
        if (slot(k, v) != -1.0) {
          r.fail(k, "slot after the tree is not empty");
          return r.result;
        }
  return r.result;
}

}  // namespace dulmet_test
