// Nodes two split levels above the leaves, solved at once for the count
// measures: every split of the node with both children's best leaf-parent
// trees, in enumeration order, keeping the first strictly best. Splits that
// cannot beat `bound` (or the best so far) may be passed over; the outcome
// is exact when its risk is below `bound`, a lower bound otherwise. The
// search ends when the best reaches `floor`, a known lower bound.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "counter_free/context.h"
#include "counter_free/crossing_sweep.h"
#include "counter_free/depth1_sweep.h"
#include "counter_free/leaf_risk.h"
#include "counter_free/misclassified_sweep.h"
#include "counter_free/node_frame.h"
#include "counter_free/packed_orders.h"
#include "counter_free/poll.h"
#include "counter_free/popcount.h"
#include "counter_free/set_cache.h"
#include "counter_free/subset_bounds.h"
#include "counter_free/subset_pairs.h"
#include "counter_free/subset_walk.h"
#include "search/seams.h"

namespace dulmet {
namespace counter_free {

// Ordered data: one sweep of the node's value order per root split and
// predictor, with the similarity skip over root thresholds.
class Depth2Sorted {
 public:
  Depth2Sorted(const Context& c, LeafRisk& risk, Poll& poll);
  ~Depth2Sorted();
  Depth2Sorted(const Depth2Sorted&) = delete;
  Depth2Sorted& operator=(const Depth2Sorted&) = delete;
  Outcome solve(NodeFrame& node, double leafrisk, double bound, bool root, double floor);

 private:
  void children(NodeFrame& node, int nl);
  // Whole-number misclassification on many objects: every threshold of
  // every predictor from both sides' crossing sweeps, no bounds needed.
  bool crossing_serves(const NodeFrame& node) const;
  // Expected risk of one response: lower bounds of both sides' least risks
  // at every cut of predictor i from the crossing sweep (low_least_,
  // high_least_); false when stopped.
  bool risk_bounds_serve(const NodeFrame& node) const;
  bool risk_bounds(NodeFrame& node, int i);
  std::int64_t crossing_budget(const NodeFrame& node, bool ran_over) const;
  Outcome solve_by_crossing(NodeFrame& node, double leafrisk, double bound, bool root, double floor);
  // Predictor i's first strictly best cut below `limit` (-1 none) and its
  // value, from the crossing sweep; false when stopped.
  bool crossing_best(NodeFrame& node, int i, double limit, int* cut, double* value);
  // ... as the node's best when it beats `r`, below `bound`; false when stopped.
  bool cross_predictor(NodeFrame& node, int i, bool root, double bound, double& r, Outcome& best);
  // A side's value from its size, errors as a leaf and fewest errors
  // split once: its errors and leaves.
  double crossing_value(int n, int leaf, int split) const;
  // left and right: in, lower bounds of the children's optima; out, the
  // optima, or lower bounds when the split cannot cost less than `below`
  // (then false).
  bool misclassified_children(NodeFrame& node, int nl, double below, double* left, double* right);
  bool both_children(NodeFrame& node, int nl, double below, double* left, double* right);
  // The misclassification sweep's cuts follow predictor i's order.
  void cut_along(const NodeFrame& node, int i);
  // ... or the subset `index` of unordered predictor i's categories.
  void cut_by_subset(const NodeFrame& node, int i, std::uint32_t index);
  double greedy(NodeFrame& node);
  // The subsets of unordered predictor i as the node's split; `r` and
  // `best` the first strictly best so far.
  void subset_splits(NodeFrame& node, int i, double limit, bool root, double floor, double& r,
                     Outcome& best);
  void mark(NodeFrame& node, int predictor, int split);
  int count_left(const NodeFrame& node);
  // The whole-number children's best subsets of unordered predictor q,
  // side by side (the node's marks), each from its pairs of leaf classes.
  void misclassified_subsets(const NodeFrame& node, int q, MisclassifiedSide* side);
  // The split of unordered predictor i with index `split`, both children
  // with their best leaf-parent trees; when it cannot cost less than
  // `below`, perhaps only a bound of at least `below`.
  // `left` and `right`, when given: in, lower bounds of the children's
  // optima; out, the optima, or lower bounds.
  double subset_risk(NodeFrame& node, int i, int split, bool root, double below,
                     double* left = nullptr, double* right = nullptr);
  int subset_left(std::uint32_t index);
  // Readies parts_ from the optima of the categories of unordered predictor
  // i at the node (categories_), alone and two together, each a leaf
  // parent; false where such bounds do not hold or would cost more than
  // they can save.
  bool bound_parts(const NodeFrame& node, int i);
  // The best leaf-parent tree's risk of the node's objects whose slot of
  // predictor i is marked in `in`.
  double part_optimum(const NodeFrame& node, int i, const bool* in);
  // The parts of parts_ that the subset `index` sends left, and the rest.
  std::uint32_t left_parts(std::uint32_t index) const;
  std::uint32_t right_parts(std::uint32_t left) const;
  const Context& c_;
  LeafRisk& risk_;  // leaves' risks are computed in its scratch
  Poll& poll_;
  Depth1Sweep left_, right_;
  CategoryCounts categories_, side_categories_[2];
  SubsetWalk walk_;  // the node's own subsets
  SubsetPairs pairs_;
  std::vector<int> run_, rest_, cuts_;
  std::vector<double> moved_;  // by threshold: weight of the objects left of it
  std::vector<int> left_counts_, right_counts_;
  PackedOrders packed_;
  SubsetBounds parts_;  // the children of a subset split bounded by their categories' optima
  std::vector<int> part_slots_;  // by part: its category slot
  std::vector<int> part_total_;  // class counts of the part being solved
  PlantedFaults faults_;  // test faults, read once; what they changed is reported back
  CrossingSweep crossing_;
  std::vector<int> low_fewest_, high_fewest_;  // by side size: errors split once
  std::vector<double> low_least_, high_least_;  // ... and bounds of risks split once
  bool crossing_ready_ = false;  // the crossing sweep holds the node
  std::int64_t swept_ = 0;  // places of the packed orders the children's sweeps have split
  std::vector<PackedOrders::Cell> cells_[2];  // by side: one order split at the cut
  int along_ = -1;  // the order packed_ cuts along; -2 - i: predictor i's categories
  std::uint32_t cut_index_ = 0;  // ... and then the subset that cuts them
  int factors_ = 0;  // unordered predictors
  int counted_ = -1;  // the predictor whose category counts at the node categories_ holds
  bool whole_numbers_;
  KernelPath crossing_path_;
  std::int64_t fixed_budget_;  // -1: each node's budget from its size
  std::pair<int, int> best_split_[2];  // by side (1 left): the last children's best splits
  std::vector<int> visit_;  // the predictors in the order the children's sweeps take them
  void visiting_order();
};

// By pair a * p + b: the objects in each class cell, and in all. Two classes
// of one response keep class 0 alone; class 1 is the rest.
template <typename Cell>
struct PairTable {
  std::vector<Cell> cells, n;
};

// Class counts of a node's objects at the rarer value of every predictor
// and of every pair of predictors (a < b).
struct PairCounts {
  std::vector<int> ones, onesn;  // by predictor (and class)
  // The p^2 tables dominate a thread's memory: 16-bit cells while the data
  // have fewer objects than they hold, else 32-bit ones; only one is sized.
  PairTable<std::uint16_t> narrow_table;
  PairTable<std::int32_t> full_table;
  bool narrow = false;
  bool class0_only = false;  // two classes, one response: cells of class 0 alone
  std::vector<std::uint64_t> sets;  // scratch of count_bits
  std::vector<int> cell_sums;       // ... and of one pair's class cells
  bool wide = false;  // two-class counts eight predictors at a time
  void resize(const Context& c);
  void count(const Context& c, const int* list, int n);
  void count_bits(const Context& c, const int* list, int n);
  void count_wide(const Context& c, const int* list, int n, std::size_t words);
  void complement(const PairCounts& whole);
  // Objects rare on both of pair ab (a * p + b), and of those in cell t.
  int both(std::size_t ab) const { return narrow ? narrow_table.n[ab] : full_table.n[ab]; }
  int both_cell(std::size_t ab, int width, int t) const {
    if (class0_only) {
      const int zero = narrow ? narrow_table.cells[ab] : full_table.cells[ab];
      return t == 0 ? zero : both(ab) - zero;
    }
    const std::size_t at = ab * width + t;
    return narrow ? narrow_table.cells[at] : full_table.cells[at];
  }
  PairTable<std::uint16_t>& table(std::uint16_t) { return narrow_table; }
  PairTable<std::int32_t>& table(std::int32_t) { return full_table; }
  const PairTable<std::uint16_t>& table(std::uint16_t) const { return narrow_table; }
  const PairTable<std::int32_t>& table(std::int32_t) const { return full_table; }

 private:
  template <typename Cell>
  void count_objects(const Context& c, const int* list, int n);
  template <typename Cell>
  void count_two_classes(const Context& c, const int* list, int n, PairTable<Cell>& table);
  template <typename Cell>
  void count_sets(const Context& c, const std::uint64_t* rare, const std::uint64_t* cells,
                  std::size_t words);
  template <typename Cell>
  void two_class_bits(int p, std::size_t words, const std::uint64_t* rare,
                      const std::uint64_t* class0);
};

// Two-valued data: pair counts, then each tree from counts alone. The
// outcome is always exact, whatever bound the caller has: the counts are
// most of the cost, and an exact answer is never searched again.
class Depth2TwoValued {
 public:
  Depth2TwoValued(const Context& c, LeafRisk& risk, Poll& poll);
  Outcome solve(const NodeFrame& node, double leafrisk, bool root, double floor);
  // Planted test faults the lower bounds of the solver act on.
  void plant(PlantedFaults* faults) { faults_ = faults; }
  // The next node solved may be the rest of `parent` (visit `visit`) after
  // `sibling`; its counts then come by difference.
  void hint_rest_of(const NodeFrame* parent, std::uint64_t visit, const int* sibling,
                    int sibling_n);

 private:
  void count_node(const NodeFrame& node);
  bool bits_pay(const NodeFrame& node) const;
  double child(Depth1Sweep& sweep, int i, bool high_side, const NodeFrame& node);
  double misclassified_child(int i, bool rare_i, int count, double leaf);
  template <bool RareI, typename Cell>
  int two_class_child(int i, int count, int leaf) const;
  template <typename Cell>
  int many_class_child(int i, bool rare_i, int count, int leaf) const;
  int side_count(int q, bool high, int n) const;
  int common_count(int a, bool high_a, int b, bool high_b, int n) const;
  double side_floor(int i, bool high_side, int n);
  void seen(int i, bool high_side, double value);
  const Context& c_;
  const LeafRisk& risk_;
  Poll& poll_;
  Depth1Sweep sweep_;
  PairCounts counts_, whole_;
  std::vector<int> counted_;  // the objects counts_ holds
  std::uint64_t whole_visit_ = 0, hint_visit_ = 0;
  const NodeFrame* hint_parent_ = nullptr;
  const int* hint_sibling_ = nullptr;
  int hint_n_ = 0;
  std::vector<int> side_, part_;
  bool hardware_popcount_ = false;
  bool wide_scan_ = false;  // the two-class scan in 256-bit registers
  // Sides of this node solved last, for similarity bounds of the next ones.
  struct Known {
    int predictor = -1;
    bool high = false;
    double value = 0.0;
  };
  Known known_[2];
  int next_known_ = 0;
  bool similar_ = false;  // each object moves a child's optimum by at most one
  PlantedFaults* faults_ = nullptr;
  std::vector<int> flip_, usable_;  // by predictor, as whole numbers for branch-free loops
};

}  // namespace counter_free
}  // namespace dulmet
