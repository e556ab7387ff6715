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

// Lowers every v[k] to the least number among v[0..k], in one pass; an
// entry with no number at or before it keeps its own NaN, as the literal
// searches keep it.
inline void lower_to_prefix_minima(double* v, int count) {
  double m = NAN;
  for (int k = 0; k < count; ++k) {
    if (!std::isnan(v[k]) && (std::isnan(m) || v[k] < m)) m = v[k];
    if (!std::isnan(m)) v[k] = m;
  }
}
}  // namespace dulmet
