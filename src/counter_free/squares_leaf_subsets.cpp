// The subset splits of an unordered predictor at a parent of leaves.
#include "counter_free/squares_leaf_parent.h"

namespace dulmet {
namespace counter_free {

// A side's risk from its categories' sums differs from the one-pass risk in
// its object order by at most `slack` (both lie within the data's rounding
// of the true one), and is that risk bit for bit when the sums are exact.
void SquaresLeafParent::scan_subsets(const SquaresFrame& node, int q, double slack,
                                     double bound, double& r, double& cap, Outcome& best,
                                     double& first) {
  const double margin = margin_;
  subsets_.gather(node, q);
  subsets_.run([&](std::uint32_t index, const SideSums& l, const SideSums& rt) {
    const double left = side_risk(l.m, l.s, l.q);
    const double right = side_risk(rt.m, rt.s, rt.q);
    const double sum = left + right;
    if (slack == 0.0) {
      if (sum - margin < r && sum < r) {
        r = sum, best.predictor = q, best.split = static_cast<int>(index);
        first = rt.m <= l.m ? right : left;
      }
      return true;
    }
    const bool lp = penalised(d_.minnodesize, l.m), rp = penalised(d_.minnodesize, rt.m);
    const double reach = (lp ? 0.0 : slack) + (rp ? 0.0 : slack) + margin;
    const double low = sum - reach, high = sum + reach;
    if (high < cap) cap = high;
    if (low <= cap && low < bound) candidates_.push_back({q, static_cast<int>(index), low});
    return true;
  });
}

}  // namespace counter_free
}  // namespace dulmet
