// The subset splits of an unordered predictor at a parent of leaves.
#include "counter_free/squares_leaf_parent.h"

#include <algorithm>
#include <limits>

namespace dulmet {
namespace counter_free {

// A side's risk from its categories' sums differs from the one-pass risk in
// its object order by at most `slack` (both lie within the data's rounding
// of the true one), and is that risk bit for bit when the sums are exact.
void SquaresLeafParent::scan_subsets(const SquaresFrame& node, int q, double slack,
                                     double bound, double& r, double& cap, Outcome& best,
                                     double& first) {
  const double margin = margin_;
  const bool bounded = no_leaf_penalised(d_.minnodesize);
  subsets_.bound_branches(bounded);
  subsets_.gather(node, q);
  // A branch's computed bound is within one rounding per term of its true
  // bound (two sides and each category left), a subset's computed risk
  // within two of its true risk, and two roundings more cover the additions.
  const double rounding = d_.rounding, reach = 2.0 * slack + margin;
  const int present = subsets_.present();
  // The mean-ordered prefixes give an upper bound early: the first best
  // costs at most the best of them as the walk computes it.
  const double prefix = bounded && d_.ndep == 1 ? subsets_.least_prefix()
                                                : std::numeric_limits<double>::infinity();
  const double least = prefix + 4.0 * rounding + margin;
  auto pass = [&](double low, int decided) {
    const double sure = low - ((present - decided + 6) * rounding + margin);
    if (slack == 0.0) return !(sure < r) || sure > least;
    return sure - reach > std::min(cap, least + reach);
  };
  int visits = 0;
  subsets_.run([&](std::uint32_t index, const SideSums& l, const SideSums& rt) {
    if (poll_ && ++visits % 256 == 0 && poll_->tick()) return false;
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
    const double side_reach = (lp ? 0.0 : slack) + (rp ? 0.0 : slack) + margin;
    const double low = sum - side_reach, high = sum + side_reach;
    if (high < cap) cap = high;
    if (low <= cap && low < bound) candidates_.push_back({q, static_cast<int>(index), low});
    return true;
  }, pass);
}

}  // namespace counter_free
}  // namespace dulmet
