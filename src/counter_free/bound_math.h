// Bounds on sums of risks that hold after rounding: what is left for one
// child when the other has `other` and the total must stay below `limit`.
#pragma once
#include <cmath>
#include <limits>

namespace dulmet {
namespace counter_free {

// The smallest b found such that b + other rounds to at least `limit`, so
// that a child risk of b or more cannot bring the sum below it (rounded
// addition is monotone).
inline double room(double limit, double other) {
  if (!(limit < std::numeric_limits<double>::infinity())) return limit;
  double b = limit - other;
  while (b + other < limit) b = std::nextafter(b, std::numeric_limits<double>::infinity());
  return b;
}

// The relative rounding a bound on risks allows for: none for whole-number
// risks, a generous share for expected risks.
inline double risk_rounding(int measure) { return measure == 1 ? 0.0 : 1e-8; }

// What a bound derived from `sum` (and terms no larger) keeps in hand.
inline double skip_margin(int measure, double sum) {
  return measure == 1 ? 0.0 : risk_rounding(measure) * std::fabs(sum) + 1e-300;
}

}  // namespace counter_free
}  // namespace dulmet
