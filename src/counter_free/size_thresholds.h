// The thresholds of one ordered predictor at a node of a size-limited
// search: the values its objects take, ascending, but the largest (a
// threshold there leaves the right side empty), with the weight of the
// objects at or below each, which bounds how far a split's risk can fall
// between two thresholds.
#pragma once
#include <algorithm>

#include "search/scratch.h"

namespace dulmet {
namespace counter_free {

class OrderedThresholds {
 public:
  // `column` maps an object to its value; every object weighs `weight`.
  template <class Column>
  OrderedThresholds(Frame& f, int n, const int* list, const Column& column, double weight)
      : values_(f.take<int>(n)), below_(f.take<double>(n)) {
    int* sorted = f.take<int>(n);
    for (int t = 0; t < n; ++t) sorted[t] = column[list[t]];
    std::sort(sorted, sorted + n);
    for (int t = 0; t + 1 < n; ++t) {
      if (sorted[t] == sorted[t + 1]) continue;
      values_[count_] = sorted[t];
      below_[count_] = weight * (t + 1);
      ++count_;
    }
    all_ = weight * n;
  }

  int count() const { return count_; }
  int value(int k) const { return values_[k]; }
  // The weight of the objects at or below threshold k, and of them all.
  const double* weight_below() const { return below_; }
  double weight_all() const { return all_; }

 private:
  int* values_;
  double* below_;
  int count_ = 0;
  double all_ = 0.0;
};

}  // namespace counter_free
}  // namespace dulmet
