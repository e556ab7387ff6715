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

#include "pruned/context.h"
#include "pruned/depth1_sweep.h"
#include "pruned/leaf_risk.h"
#include "pruned/node_frame.h"
#include "pruned/packed_orders.h"
#include "pruned/poll.h"
#include "pruned/set_cache.h"

namespace dulmet {
namespace pruned {

// Ordered data: one sweep of the node's value order per root split and
// predictor, with the similarity skip over root thresholds.
class Depth2Sorted {
 public:
  Depth2Sorted(const Context& c, LeafRisk& risk, Poll& poll);
  Outcome solve(NodeFrame& node, double leafrisk, double bound, bool root, double floor);

 private:
  void children(NodeFrame& node, int nl);
  // left and right: in, lower bounds of the children's optima; out, the
  // optima, or lower bounds when the split cannot cost less than `below`
  // (then false).
  bool misclassified_children(NodeFrame& node, int nl, double below, double* left, double* right);
  bool both_children(NodeFrame& node, int nl, double below, double* left, double* right);
  double greedy(NodeFrame& node);
  // The misclassification sweep's cuts follow predictor i's order.
  void cut_along(const NodeFrame& node, int i);
  const Context& c_;
  Poll& poll_;
  Depth1Sweep left_, right_;
  std::vector<int> run_, rest_, cuts_;
  std::vector<double> moved_;  // by threshold: weight of the objects left of it
  std::vector<int> left_counts_, right_counts_;
  PackedOrders packed_;
  std::vector<PackedOrders::Cell> cells_[2];  // by side: one order split at the cut
  int along_ = -1;  // the order packed_ cuts along
  bool whole_numbers_;
  std::pair<int, int> best_split_[2];  // by side (1 left): the last children's best splits
};

// Class counts of a node's objects at the rarer value of every predictor
// and of every pair of predictors (a < b).
struct PairCounts {
  std::vector<int> ones, onesn, pairs, pairsn;  // by predictor (and pair), class
  std::vector<std::uint64_t> sets;               // scratch of count_bits
  void resize(const Context& c);
  void count(const Context& c, const int* list, int n);
  void count_bits(const Context& c, const int* list, int n);
  void complement(const PairCounts& whole);
};

// Two-valued data: pair counts, then each tree from counts alone.
class Depth2TwoValued {
 public:
  Depth2TwoValued(const Context& c, LeafRisk& risk, Poll& poll);
  Outcome solve(const NodeFrame& node, double leafrisk, double bound, bool root, double floor);
  // The next node solved may be the rest of `parent` (visit `visit`) after
  // `sibling`; its counts then come by difference.
  void hint_rest_of(const NodeFrame* parent, std::uint64_t visit, const int* sibling,
                    int sibling_n);

 private:
  void count_node(const NodeFrame& node);
  bool bits_pay(const NodeFrame& node) const;
  double child(Depth1Sweep& sweep, int i, bool high_side, const NodeFrame& node);
  double misclassified_child(int i, bool rare_i, int count, double leaf);
  template <bool RareI>
  int two_class_child(int i, int count, int leaf) const;
  const Context& c_;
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
  std::vector<int> flip_, usable_;  // by predictor, as whole numbers for branch-free loops
};

}  // namespace pruned
}  // namespace dulmet
