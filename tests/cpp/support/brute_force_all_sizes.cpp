/*
 * Finds the best risk at each size by listing every admissible tree, and checks a recorded tree
 * slot by slot against the data. The two parts work apart: the first keeps only leaf counts and
 * risks, the second re-sends the objects down the recorded splits. Both take leaf values and split
 * rules from the admissible-tree helpers.
 */
#include "support/brute_force_all_sizes.h"

#include <algorithm>
#include <limits>
#include <set>
#include <sstream>

#include "measures/measures.h"
#include "search/state.h"
#include "support/admissible_trees.h"

namespace dulmet_test {
namespace {
struct Tree {
  int leaves;
  double risk;
};

// Every admissible tree of at most `limit` leaves rooted at the node.
std::vector<Tree> every_tree(const Data& d, int maxlevel, int minnodesize, int level,
                             const Objects& objects, int limit) {
  // The node as a leaf comes first, penalised or not, so the list is never empty.
  std::vector<Tree> trees{{1, leaf_value(objects, minnodesize)}};
  if (limit < 2 || !may_split(objects, level, maxlevel, minnodesize)) return trees;
  const int n = static_cast<int>(objects.size());
  // Needs fewer than 32 objects. Three give all = 7 and masks 1, 3 and 5: the first object alone,
  // with the second, and with the third.
  const unsigned all = (1u << n) - 1;
  // Each two-way partition once, as the part that holds the first object.
  for (unsigned mask = 1; mask < all; mask += 2) {
    Objects a, b;
    for (int t = 0; t < n; ++t) (mask >> t & 1u ? a : b).push_back(objects[t]);
    // A partition counts once however many predictors make it; which part goes left changes
    // neither leaf count nor risk.
    const bool a_left = some_split_sends_left(d, a, b);
    if (!a_left && !some_split_sends_left(d, b, a)) continue;
    const Objects& left = a_left ? a : b;
    const Objects& right = a_left ? b : a;
    // The sibling takes at least one leaf, hence limit - 1. With limit 4 each side may have 3
    // leaves, but of the pairs 2 + 2 stays and 3 + 2 is dropped below.
    const std::vector<Tree> lt = every_tree(d, maxlevel, minnodesize, level + 1, left, limit - 1);
    const std::vector<Tree> rt = every_tree(d, maxlevel, minnodesize, level + 1, right, limit - 1);
    for (const Tree& l : lt)
      for (const Tree& r : rt)
        if (l.leaves + r.leaves <= limit) trees.push_back({l.leaves + r.leaves, l.risk + r.risk});
  }
  return trees;
}

// Faults are collected as text while the walk goes on; `used` and `leaves` count the slots
// reached.
struct Walk {
  const Data& d;
  const Slots& slots;
  int maxlevel, minnodesize;
  int used = 0, leaves = 0;
  std::ostringstream error;

  double value(int k, int v) const { return slots[5 * (k - 1) + (v - 1)]; }

  // Checks the subtree at slot k for `objects`; returns its slot count.
  int subtree(int k, int level, const Objects& objects) {
    // A record of 15 values has slots 1 to 3. Stopping here keeps a bad offset from reading past
    // the end.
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
    // A cutoff for an ordered predictor, a bit set for a categorical one: 5 sends categories 1 and
    // 3 left.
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
    // Slots are in preorder: from slot 1, a left subtree of 3 slots puts the right child at slot
    // 5, an offset of 4.
    const int leftslots = subtree(k + 1, level + 1, left);
    if (value(k, 4) != leftslots + 1) error << "slot " << k << " right offset; ";
    const int rightslots = subtree(k + 1 + leftslots, level + 1, right);
    // Skipped after any fault, as a child's slot may then lie outside the record. The sum must
    // match exactly.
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
  // A tree also counts for every larger size: with S = 4, one of 2 leaves can lower entries 2, 3
  // and 4, so the risks never rise with size.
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
  // Fewer leaves than the limit are accepted, since a smaller tree may be the best. An empty
  // string means no fault was found.
  if (walk.leaves > leaves) walk.error << walk.leaves << " leaves, limit " << leaves << "; ";
  return walk.error.str();
}

}  // namespace dulmet_test
