// The path of the heap-assisted all-sizes search: row L + 1 of `path`
// holds the predictor and the stored code of the split taken at level L.
#pragma once
#include <algorithm>

#include "level2/level2heap.h"
#include "search/state.h"

namespace dulmet {

inline void clear_path() {
  if (path) std::fill(path, path + 2 * static_cast<std::ptrdiff_t>(npathrows), 0);
}

inline void set_path(int row, int column, int value) {
  if (path && row >= 1 && row <= npathrows) pathat(row, column) = value;
}

// Stored code of a right child: the split index shifted past every left code.
inline int right_code(int i, int j) {
  const unsigned shift = i <= heap_predictors() ? static_cast<unsigned>(maxs[i - 1]) : 0u;
  return static_cast<int>(static_cast<unsigned>(j) + shift);
}

}  // namespace dulmet
