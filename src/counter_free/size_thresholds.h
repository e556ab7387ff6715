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
  // `column` maps an object to its value, `weight` to the most it can
  // change a leaf risk.
  template <class Column, class Weight>
  OrderedThresholds(Frame& f, int n, const int* list, const Column& column, const Weight& weight)
      : values_(f.take<int>(n)), below_(f.take<double>(n)) {
    int* sorted = f.take<int>(n);
    for (int t = 0; t < n; ++t) sorted[t] = list[t];
    std::sort(sorted, sorted + n, [&](int a, int b) { return column[a] < column[b]; });
    double run = 0.0;
    for (int t = 0; t < n; ++t) {
      run += weight[sorted[t]];
      if (t + 1 == n || column[sorted[t]] == column[sorted[t + 1]]) continue;
      values_[count_] = column[sorted[t]];
      below_[count_] = run;
      ++count_;
    }
    all_ = run;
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
