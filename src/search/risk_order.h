// Order of risks where some may not be numbers.
#pragma once
#include <cmath>

namespace dulmet {
// The least of v[0..count), passing over NaN; NaN when every entry is NaN.
inline double nan_skipping_min(const double* v, int count) {
  double m = NAN;
  for (int t = 0; t < count; ++t)
    if (!std::isnan(v[t]) && (std::isnan(m) || v[t] < m)) m = v[t];
  return m;
}
}  // namespace dulmet
