/*
 * Recomputes from the data what a depth-limited tree search should find, count and store. The
 * lowest risk comes from listing the risk of every tree recursively, the counts from a model that
 * walks the splits in search order, and a stored record is checked by sending the objects down it
 * again from slot 1. None of the three uses another's result, but all take leaf risks from the
 * live search state.
 */
#include "support/brute_force_depth.h"

#include <algorithm>
#include <set>
#include <sstream>

#include "measures/measures.h"
#include "search/state.h"
#include "support/admissible_trees.h"

namespace dulmet_test {
namespace {
// Appends the risk of every admissible tree rooted at the node.
void every_tree(const Data& d, int maxlevel, int minnodesize, int level, const Objects& objects,
                std::vector<double>& risks) {
  risks.push_back(leaf_value(objects, minnodesize));
  if (!may_split(objects, level, maxlevel, minnodesize)) return;
  const int n = static_cast<int>(objects.size());
  // Bit t stands for objects[t], and mask stays odd and below all, so neither part is empty. Three
  // objects give all = 7 and masks 1, 3 and 5. The shift needs n below 32.
  const unsigned all = (1u << n) - 1;
  // Each two-way partition once: the part that holds the node's first object.
  for (unsigned mask = 1; mask < all; mask += 2) {
    Objects a, b;
    for (int t = 0; t < n; ++t) (mask >> t & 1u ? a : b).push_back(objects[t]);
    // The part with the first object may be the right child, so both orientations are tried. A
    // partition counts once however many predictors produce it, and x + y does not depend on which
    // part is called left.
    if (!some_split_sends_left(d, a, b) && !some_split_sends_left(d, b, a)) continue;
    std::vector<double> ra, rb;
    every_tree(d, maxlevel, minnodesize, level + 1, a, ra);
    every_tree(d, maxlevel, minnodesize, level + 1, b, rb);
    for (double x : ra)
      for (double y : rb) risks.push_back(x + y);
  }
}

// Walks the split indices in the search's order and counts what it visits.
// With `skips`, the second child is searched only while the first one's
// risk is below the best so far, which needs the risks along the way.
struct VisitModel {
  const Data& d;
  int maxlevel, minnodesize;
  bool skips;
  VisitCounts c;

  void try_split(int level, const Objects& left, const Objects& right, double& best) {
    if (left.empty() || right.empty()) return;
    ++c.ns;
    const bool right_first = right.size() <= left.size();
    const double first = visit(level + 1, right_first ? right : left);
    // ns already includes this split, but a skipped second child adds nothing to nn or depth. An
    // equal risk skips too, since the test is strict.
    if (skips && !(first < best)) return;
    const double second = visit(level + 1, right_first ? left : right);
    if (best > first + second) best = first + second;
  }

  // The node's risk within the depth limit.
  double visit(int level, const Objects& objects) {
    ++c.nn;
    const int n = static_cast<int>(objects.size());
    bool offers_index = false;
    for (int i = 1; i <= d.npred; ++i) {
      if (is_categorical(d, i)) {
        offers_index |= categories_of(d, i) != 1;
        continue;
      }
      for (int o : objects) offers_index |= value_of(d, o, i) != value_of(d, objects[0], i);
    }
    double best = heterogeneity(objects);
    if (!offers_index || level == maxlevel || n <= minnodesize || veryhomogeneous(&best, &n)) {
      c.depth = std::max(c.depth, level + 1);
      return leaf_value(objects, minnodesize);
    }
    for (int i = 1; i <= d.npred; ++i) {
      if (is_categorical(d, i)) {
        const int ncat = categories_of(d, i);
        if (ncat < 2 || ncat > 31) continue;
        // The highest category always goes right, so each grouping comes up once: three categories
        // give masks 1, 2 and 3, sending {1}, {2} and {1,2} left.
        for (unsigned mask = 1; mask < (1u << (ncat - 1)); ++mask) {
          Objects left, right;
          for (int o : objects) {
            const int cat = value_of(d, o, i);
            (cat >= 1 && cat <= 32 && (mask >> (cat - 1) & 1u) ? left : right).push_back(o);
          }
          try_split(level, left, right, best);
        }
        continue;
      }
      std::set<int> values;
      for (int o : objects) values.insert(value_of(d, o, i));
      // The largest value would send every object left. Values 2, 5 and 7 leave thresholds 2 and
      // 5; a single value leaves none.
      values.erase(std::prev(values.end()));
      for (int v : values) {
        Objects left, right;
        for (int o : objects) (value_of(d, o, i) <= v ? left : right).push_back(o);
        try_split(level, left, right, best);
      }
    }
    return best;
  }
};

// Collects faults as text instead of stopping at the first. walk returns the risk stored in the
// slot, not a recomputed one, so each parent is held against what its children's slots say.
struct RecordWalk {
  const Data& d;
  const Record& record;
  int levels, minnodesize;
  bool shallower_blocks;
  std::vector<char> used;
  std::ostringstream fault;

  const double* slot(long s) const { return record.data() + 5 * (s - 1); }

  // Risk of the subtree in slot s, whose block has room for `room` levels.
  double walk(long s, int level, int room, const Objects& objects) {
    if (s < 1 || s > static_cast<long>(used.size())) {
      fault << "slot " << s << " outside the record; ";
      return 0.0;
    }
    used[s - 1] = 1;
    const double* v = slot(s);
    if (v[0] == 0.0) {
      if (v[1] != 0.0 || v[2] != 0.0 || v[3] != 0.0) fault << "leaf slot " << s << " not 0,0,0,0; ";
      const double expected = leaf_value(objects, minnodesize);
      if (v[4] != expected) fault << "leaf slot " << s << " risk " << v[4] << " != " << expected << "; ";
      return v[4];
    }
    if (v[0] < 1.0 || v[0] > d.npred) {
      fault << "slot " << s << " inside the tree holds predictor " << v[0] << "; ";
      return 0.0;
    }
    if (room < 2 || !may_split(objects, level, levels - 1, minnodesize))
      fault << "slot " << s << " splits a node the leaf rule or its block stops; ";
    // For a categorical predictor j is a bit set: 5 is binary 101 and sends categories 1 and 3
    // left. For an ordered one it is the highest value that goes left.
    const int p = static_cast<int>(v[0]), j = static_cast<int>(v[1]);
    Objects left, right;
    for (int o : objects) {
      const int x = value_of(d, o, p);
      const bool goes_left = is_categorical(d, p)
                                 ? x >= 1 && x <= 32 && (static_cast<unsigned>(j) >> (x - 1) & 1u)
                                 : x <= j;
      (goes_left ? left : right).push_back(o);
    }
    if (left.empty() || right.empty()) {
      fault << "slot " << s << " splits off an empty child; ";
      return 0.0;
    }
    // The children's blocks: room - 1 levels each, or fewer in a block
    // copied from a shallower limit.
    int childroom = room - 1;
    // With childroom 3 the right offset would be 8; a stored 4 lowers childroom to 2, whose block
    // of 3 slots puts the right child at offset 4.
    if (shallower_blocks)
      while (childroom > 1 && v[3] < static_cast<double>(1L << childroom)) --childroom;
    const long side = (1L << childroom) - 1;
    if (v[2] != 1.0 || v[3] != static_cast<double>(side + 1)) {
      fault << "slot " << s << " offsets " << v[2] << "," << v[3] << "; ";
      return 0.0;
    }
    const double sum = walk(s + 1, level + 1, childroom, left) +
                       walk(s + side + 1, level + 1, childroom, right);
    if (v[4] != sum) fault << "slot " << s << " risk " << v[4] << " != children's " << sum << "; ";
    return v[4];
  }
};
}  // namespace

double brute_force_depth_risk(const Data& data, int maxlevel, int minnodesize, int level,
                              const std::vector<int>& objects) {
  std::vector<double> risks;
  every_tree(data, maxlevel, minnodesize, level, objects, risks);
  return *std::min_element(risks.begin(), risks.end());
}

VisitCounts depth_search_visits(const Data& data, int maxlevel, int minnodesize, int level,
                                const std::vector<int>& objects, bool skips_second_child) {
  VisitModel model{data, maxlevel, minnodesize, skips_second_child, {}};
  model.visit(level, objects);
  return model.c;
}

// Result keeps one value of all slots together, while a record keeps the five values of a slot
// together. With 7 slots, value 3 of slot 2 moves from index 15 of tree 1 to index 7.
Record record_of(const Result& r, int tree) {
  Record record(static_cast<std::size_t>(5) * r.nnodes);
  for (int k = 1; k <= r.nnodes; ++k)
    for (int v = 1; v <= 5; ++v) record[5 * (k - 1) + (v - 1)] = r.at(tree, k, v);
  return record;
}

std::string check_depth_record(const Data& data, const Record& record, int levels,
                               int minnodesize, bool shallower_blocks) {
  RecordWalk w{data, record, levels, minnodesize, shallower_blocks,
               std::vector<char>(record.size() / 5, 0), {}};
  if (static_cast<long>(w.used.size()) < (1L << levels) - 1) return "record shorter than its layout";
  Objects all(data.nobs);
  for (int o = 1; o <= data.nobs; ++o) all[o - 1] = o;
  w.walk(1, 0, levels, all);
  for (std::size_t s = 1; s <= w.used.size(); ++s) {
    // Slots the walk did not reach must hold -1 in all five values. A walk cut short by a fault
    // may therefore also report the subtree below it.
    if (w.used[s - 1]) continue;
    const double* v = w.slot(static_cast<long>(s));
    if (std::any_of(v, v + 5, [](double x) { return x != -1.0; }))
      w.fault << "slot " << s << " outside the tree is not empty; ";
  }
  return w.fault.str();
}

}  // namespace dulmet_test
