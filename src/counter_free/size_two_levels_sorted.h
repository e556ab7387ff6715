// Nodes of three leaves, and nodes two split levels above the leaves with
// four, for
// the size-limited search on ordered predictors under the count measures:
// every threshold of the node is one pass over the node's value orders,
// which gives both children's best leaf-parent trees and leaf risks at
// once, and thresholds go in ranges where a child's optimum only grows as
// objects join it. The split chosen is the size search's: splits in
// order, the larger child's budget first (two leaves, then one), the first
// strictly best kept; or the every-size search's: splits in order, the
// left child's two leaves before its one. Leaf risks must be non-negative.
#pragma once
#include <memory>
#include <vector>

#include "counter_free/context.h"
#include "counter_free/depth1_sweep.h"
#include "counter_free/leaf_risk.h"
#include "counter_free/poll.h"

namespace dulmet {
namespace counter_free {

// The split a node's best tree starts with.
struct SortedSplit {
  int predictor = 0;    // 1-based
  int split = 0;        // threshold: objects at or below it go left
  int left_budget = 0;  // leaves of the left child's tree (1 or 2)
  int right_budget = 0;
  double risk = 0.0;
};

// The order in which a split's two divisions of three leaves are tried.
enum class DivisionOrder {
  larger_child_first,  // the single-size search's: the larger child's two leaves, then one
  left_two_first,      // the every-size search's: the left child's two leaves, then one
};

class SortedTwoLevels {
 public:
  // Null unless the current request qualifies: misclassification or
  // expected risk, every predictor ordered.
  static std::unique_ptr<SortedTwoLevels> for_request(Poll& poll);

  // The first strictly best split of the node (n objects of the 1-based
  // `list`, ascending, more than minnodesize, not very homogeneous) with
  // `budget` leaves (3, or 4 two levels above the last) whose risk is below `limit`; false when none
  // is, or when the poll says stop. At the root each threshold evaluated
  // is shown as progress.
  bool best_split(int n, const int* list, int budget, double limit, bool root, SortedSplit& out);

  // Divisions of three leaves go in `order` (the single-size search's unless set).
  void set_order(DivisionOrder order) { order_ = order; }

  // Test faults: the children's bounds between thresholds raised by
  // `excess`, so thresholds that win may be passed over; each use counted.
  void plant(double excess) { excess_ = excess; }

 private:
  explicit SortedTwoLevels(Poll& poll);
  // The node's objects in each predictor's value order, into sorted_.
  void take_node(int n, const int* list);
  const int* sorted(int q) const { return sorted_.data() + static_cast<std::size_t>(q) * n_; }
  // Predictor q's thresholds at the node into cuts_ (positions in its
  // order where the value changes) and the weight before each into
  // moved_; returns the weight of the node's objects.
  double take_cuts(int q);
  // The first `cut` objects of q's order marked left, their counts in run_.
  void mark_left(int q, int cut);
  // Both children of the split whose left side is marked: leaf risks and
  // best leaf-parent trees' risks, from one pass over every order.
  void children(int nl);
  // The split's risk under `budget`, and the first child's budget it takes.
  double split_risk(int budget, int nl, int& left_budget) const;

  Context c_;
  LeafRisk risk_;
  Poll& poll_;
  Depth1Sweep left_sweep_, right_sweep_;
  int n_ = 0;
  std::vector<int> sorted_;  // p orders of the node's n objects (0-based)
  std::vector<unsigned char> on_left_, in_node_;  // by object
  std::vector<int> total_, run_, rest_;
  std::vector<int> cuts_;
  std::vector<double> moved_;
  double excess_ = 0.0;
  DivisionOrder order_ = DivisionOrder::larger_child_first;
  double leaf_left_ = 0.0, leaf_right_ = 0.0, best_left_ = 0.0, best_right_ = 0.0;
};

}  // namespace counter_free
}  // namespace dulmet
