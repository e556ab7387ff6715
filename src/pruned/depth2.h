// Nodes two split levels above the leaves, solved at once for the count
// measures: every split of the node with both children's best leaf-parent
// trees, in enumeration order, keeping the first strictly best. Splits that
// cannot beat `bound` (or the best so far) may be passed over; the outcome
// is exact when its risk is below `bound`, a lower bound otherwise.
#pragma once
#include <vector>

#include "pruned/context.h"
#include "pruned/depth1_sweep.h"
#include "pruned/leaf_risk.h"
#include "pruned/node_frame.h"
#include "pruned/poll.h"
#include "pruned/set_cache.h"

namespace dulmet {
namespace pruned {

// Ordered data: one sweep of the node's value order per root split and
// predictor, with the similarity skip over root thresholds.
class Depth2Sorted {
 public:
  Depth2Sorted(const Context& c, LeafRisk& risk, Poll& poll);
  Outcome solve(NodeFrame& node, double leafrisk, double bound, bool root);

 private:
  void children(NodeFrame& node, int nl);
  const Context& c_;
  Poll& poll_;
  Depth1Sweep left_, right_;
  std::vector<int> run_, rest_;
};

// Two-valued data: class counts of every predictor and every pair of
// predictors at their high values, then each tree from counts alone.
class Depth2TwoValued {
 public:
  Depth2TwoValued(const Context& c, LeafRisk& risk, Poll& poll);
  Outcome solve(const NodeFrame& node, double leafrisk, double bound, bool root);

 private:
  void count_pairs(const NodeFrame& node);
  double child(Depth1Sweep& sweep, int i, bool high_side, const NodeFrame& node);
  const Context& c_;
  Poll& poll_;
  Depth1Sweep sweep_;
  std::vector<int> ones_, onesn_, pairs_, pairsn_;  // by predictor (and pair), class
  std::vector<int> side_, part_;
};

}  // namespace pruned
}  // namespace dulmet
