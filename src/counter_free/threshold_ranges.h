// What the threshold searches of one predictor share: the rule that keeps
// the first strictly best threshold, and the heap of ranges between
// evaluated thresholds, lowest bound first.
#pragma once
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace dulmet {
namespace counter_free {

// Threshold j must cost below this to matter: below `limit`, and below the
// best so far (threshold `best` of risk `value`, -1 none), or equal to it
// when it comes earlier.
inline double first_best_bar(int j, int best, double value, double limit) {
  if (best < 0) return limit;
  const double tie =
      j < best ? std::nextafter(value, std::numeric_limits<double>::infinity()) : value;
  return tie < limit ? tie : limit;
}

// Whether threshold j of risk `sum` replaces the best so far.
inline bool beats_first_best(int j, double sum, int best, double value) {
  return best < 0 || sum < value || (sum == value && j < best);
}

// The thresholds strictly between evaluated slots a and b, with a lower
// bound of their splits.
struct ThresholdRange {
  double bound;
  int a, b;
  // The heap's top is the lowest bound, then the earliest range.
  bool operator<(const ThresholdRange& o) const {
    return bound != o.bound ? bound > o.bound : a > o.a;
  }
};

inline void push_range(std::vector<ThresholdRange>& heap, const ThresholdRange& r) {
  heap.push_back(r);
  std::push_heap(heap.begin(), heap.end());
}

inline ThresholdRange pop_range(std::vector<ThresholdRange>& heap) {
  std::pop_heap(heap.begin(), heap.end());
  const ThresholdRange r = heap.back();
  heap.pop_back();
  return r;
}

}  // namespace counter_free
}  // namespace dulmet
