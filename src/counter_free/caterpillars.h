// With leaves counted, a node searched below a bound that admits at most
// levels + 1 leaves (so risk 0 only): the trees that may still beat the
// tree one level less are those of exactly `levels` split levels, and a
// tree that deep with levels + 1 leaves has a leaf beside every split (a
// caterpillar). A split whose two sides each hold two classes or more then
// needs two leaves a side: its best tree is one level shallower (no better
// than the node's tree one level less, and first in enumeration order
// there when as good) or has levels + 2 leaves.
#pragma once
#include <algorithm>
#include <cmath>

#include "counter_free/leaf_risk.h"

namespace dulmet {
namespace counter_free {

// Whether only caterpillar splits can matter at a node of `levels` split
// levels whose splits must cost below `bound`.
inline bool caterpillars_only(const LeafRisk& risk, int levels, double bound) {
  if (!(risk.least(1) > 0.0) || !(bound <= 1.0)) return false;
  return std::ceil(bound / risk.least(1)) - 1.0 <= levels + 1.0;
}

// A lower bound of a split whose sides both hold two classes or more at
// such a node: the node's value one level down (exact, or a lower bound)
// or the cost of levels + 2 leaves; never below its sides' class floors.
inline double two_sided_floor(const LeafRisk& risk, int levels, double shallower,
                              double sides) {
  return std::max(sides, std::min(shallower, risk.least(levels + 2)));
}

// Whether cutting pure sides off to look for a caterpillar of levels + 1
// leaves costs little beside a node's search: (2 predictors)^(levels - 1)
// ways at most.
inline bool caterpillar_search_pays(int predictors, int levels) {
  double ways = 1.0;
  for (int l = 1; l < levels; ++l) ways *= 2.0 * predictors;
  return ways <= 4096.0;
}

}  // namespace counter_free
}  // namespace dulmet
