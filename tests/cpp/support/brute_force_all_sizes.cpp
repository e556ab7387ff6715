#include "support/brute_force_all_sizes.h"

#include <algorithm>
#include <limits>
#include <set>
#include <sstream>

#include "measures/measures.h"
#include "search/state.h"

namespace dulmet_test {
namespace {
using Objects = std::vector<int>;

int value_of(const Data& d, int o, int i) {
  return static_cast<int>(d.x[static_cast<std::size_t>(i - 1) * d.nobs + (o - 1)]);
}
bool is_categorical(const Data& d, int i) { return d.predtype[i - 1] == 1; }
int categories_of(const Data& d, int i) {
  int most = value_of(d, 1, i);
  for (int o = 2; o <= d.nobs; ++o) most = std::max(most, value_of(d, o, i));
  return most;
}

double heterogeneity(const Objects& objects) {
  const int n = static_cast<int>(objects.size());
  return getheterogeneity(&n, objects.data());
}

double leaf_value(const Objects& objects, int minnodesize) {
  return static_cast<int>(objects.size()) < minnodesize ? dulmet::kPenaltyRisk
                                                         : heterogeneity(objects);
}

bool may_split(const Objects& objects, int level, int maxlevel, int minnodesize) {
  const int n = static_cast<int>(objects.size());
  if (level >= maxlevel || n <= minnodesize) return false;
  const double h = heterogeneity(objects);
  return !veryhomogeneous(&h, &n);
}

// Some split of predictor i sends exactly `left` to the left child.
bool predictor_sends_left(const Data& d, int i, const Objects& left, const Objects& right) {
  if (is_categorical(d, i)) {
    const int ncat = categories_of(d, i);
    if (ncat < 2 || ncat > 31) return false;
    std::set<int> leftcats;
    bool fits = true;
    for (int o : left) {
      const int c = value_of(d, o, i);
      fits &= c >= 1 && c <= ncat - 1;  // the last category always goes right
      leftcats.insert(c);
    }
    for (int o : right) fits &= leftcats.count(value_of(d, o, i)) == 0;
    return fits;
  }
  int highleft = value_of(d, left[0], i), lowright = value_of(d, right[0], i);
  for (int o : left) highleft = std::max(highleft, value_of(d, o, i));
  for (int o : right) lowright = std::min(lowright, value_of(d, o, i));
  return highleft < lowright;
}

bool some_split_sends_left(const Data& d, const Objects& left, const Objects& right) {
  for (int i = 1; i <= d.npred; ++i)
    if (predictor_sends_left(d, i, left, right)) return true;
  return false;
}

struct Tree {
  int leaves;
  double risk;
};

// Every admissible tree of at most `limit` leaves rooted at the node.
std::vector<Tree> every_tree(const Data& d, int maxlevel, int minnodesize, int level,
                             const Objects& objects, int limit) {
  std::vector<Tree> trees{{1, leaf_value(objects, minnodesize)}};
  if (limit < 2 || !may_split(objects, level, maxlevel, minnodesize)) return trees;
  const int n = static_cast<int>(objects.size());
  const unsigned all = (1u << n) - 1;
  // Each two-way partition once, as the part that holds the first object.
  for (unsigned mask = 1; mask < all; mask += 2) {
    Objects a, b;
    for (int t = 0; t < n; ++t) (mask >> t & 1u ? a : b).push_back(objects[t]);
    const bool a_left = some_split_sends_left(d, a, b);
    if (!a_left && !some_split_sends_left(d, b, a)) continue;
    const Objects& left = a_left ? a : b;
    const Objects& right = a_left ? b : a;
    const std::vector<Tree> lt = every_tree(d, maxlevel, minnodesize, level + 1, left, limit - 1);
    const std::vector<Tree> rt = every_tree(d, maxlevel, minnodesize, level + 1, right, limit - 1);
    for (const Tree& l : lt)
      for (const Tree& r : rt)
        if (l.leaves + r.leaves <= limit) trees.push_back({l.leaves + r.leaves, l.risk + r.risk});
  }
  return trees;
}

struct Walk {
  const Data& d;
  const Slots& slots;
  int maxlevel, minnodesize;
  int used = 0, leaves = 0;
  std::ostringstream error;

  double value(int k, int v) const { return slots[5 * (k - 1) + (v - 1)]; }

  // Checks the subtree at slot k for `objects`; returns its slot count.
  int subtree(int k, int level, const Objects& objects) {
    if (k < 1 || 5 * k > static_cast<int>(slots.size())) {
      error << "slot " << k << " outside the record; ";
      return 0;
    }
    ++used;
    const int p = static_cast<int>(value(k, 1));
    if (p == 0) {
      ++leaves;
      if (value(k, 2) != 0 || value(k, 3) != 0 || value(k, 4) != 0) error << "leaf " << k << " not (0,0,0,0); ";
      if (value(k, 5) != leaf_value(objects, minnodesize)) error << "leaf " << k << " risk; ";
      if (level > maxlevel) error << "leaf " << k << " below maxlevel; ";
      return 1;
    }
    if (p < 1 || p > d.npred) {
      error << "slot " << k << " predictor " << p << "; ";
      return 1;
    }
    const int j = static_cast<int>(value(k, 2));
    Objects left, right;
    for (int o : objects) {
      const int c = value_of(d, o, p);
      const bool goes_left = is_categorical(d, p) ? c >= 1 && c <= 32 && ((static_cast<unsigned>(j) >> (c - 1)) & 1u) : c <= j;
      (goes_left ? left : right).push_back(o);
    }
    if (left.empty() || right.empty() || !may_split(objects, level, maxlevel, minnodesize)) {
      error << "slot " << k << " is no admissible split; ";
      return 1;
    }
    if (value(k, 3) != 1) error << "slot " << k << " left offset; ";
    const int leftslots = subtree(k + 1, level + 1, left);
    if (value(k, 4) != leftslots + 1) error << "slot " << k << " right offset; ";
    const int rightslots = subtree(k + 1 + leftslots, level + 1, right);
    if (error.tellp() == 0 && value(k, 5) != value(k + 1, 5) + value(k + 1 + leftslots, 5))
      error << "slot " << k << " risk is not the children's sum; ";
    return 1 + leftslots + rightslots;
  }
};
}  // namespace

std::vector<double> brute_force_all_sizes(const Data& data, int maxlevel, int minnodesize, int S) {
  Objects root(data.nobs);
  for (int o = 1; o <= data.nobs; ++o) root[o - 1] = o;
  const std::vector<Tree> trees = every_tree(data, maxlevel, minnodesize, 0, root, S);
  std::vector<double> best(S, std::numeric_limits<double>::infinity());
  for (const Tree& t : trees)
    for (int s = t.leaves; s <= S; ++s) best[s - 1] = std::min(best[s - 1], t.risk);
  return best;
}

std::string check_size_record(const Data& data, const Slots& slots, int nodecount, int leaves,
                              int maxlevel, int minnodesize) {
  Objects root(data.nobs);
  for (int o = 1; o <= data.nobs; ++o) root[o - 1] = o;
  Walk walk{data, slots, maxlevel, minnodesize, 0, 0, {}};
  walk.subtree(1, 0, root);
  if (walk.used != nodecount) walk.error << walk.used << " slots in the tree, node count " << nodecount << "; ";
  if (walk.leaves > leaves) walk.error << walk.leaves << " leaves, limit " << leaves << "; ";
  return walk.error.str();
}

}  // namespace dulmet_test
