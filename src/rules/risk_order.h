// Order of risks where some may not be numbers.
#pragma once
#include <cmath>

namespace dulmet {

// Entry t becomes the least of entries 0..t, passing over NaN (NaN while
// every entry so far is NaN): a deeper limit or larger budget allows every
// smaller tree too.
inline void lower_to_running_min(double* v, int count) {
  if (count <= 0) return;
  double least = v[0];
  for (int t = 1; t < count; ++t) {
    if (std::isnan(least) || v[t] < least) least = v[t];
    v[t] = least;
  }
}

}  // namespace dulmet
