// The thresholds of one ordered predictor at a node of a size-limited
// search: the values its objects take, ascending, but the largest (a
// threshold there leaves the right side empty), with the weight of the
// objects at or below each, which bounds how far a split's risk can fall
// between two thresholds.
#pragma once
#include <algorithm>
#include <cstdint>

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
    if (n == 0) return;
    int lo = column[list[0]], hi = lo;
    for (int t = 1; t < n; ++t) {
      lo = std::min(lo, column[list[t]]);
      hi = std::max(hi, column[list[t]]);
    }
    // Codes of a dense range are counted, others sorted.
    if (static_cast<std::int64_t>(hi) - lo < 2 * static_cast<std::int64_t>(n))
      by_counts(f, n, list, column, weight, lo, hi - lo + 1);
    else
      by_sorting(f, n, list, column, weight);
  }

  int count() const { return count_; }
  int value(int k) const { return values_[k]; }
  // The weight of the objects at or below threshold k, and of them all.
  const double* weight_below() const { return below_; }
  double weight_all() const { return all_; }

 private:
  template <class Column, class Weight>
  void by_counts(Frame& f, int n, const int* list, const Column& column, const Weight& weight,
                 int lo, int span) {
    int* held = f.take<int>(span);
    double* weighs = f.take<double>(span);
    std::fill(held, held + span, 0);
    std::fill(weighs, weighs + span, 0.0);
    for (int t = 0; t < n; ++t) {
      const int v = column[list[t]] - lo;
      ++held[v];
      weighs[v] += weight[list[t]];
    }
    double run = 0.0;
    int seen = 0;
    for (int v = 0; v < span; ++v) {
      if (held[v] == 0) continue;
      run += weighs[v];
      seen += held[v];
      if (seen == n) break;  // the largest value is no threshold
      values_[count_] = lo + v;
      below_[count_] = run;
      ++count_;
    }
    all_ = run;
  }

  template <class Column, class Weight>
  void by_sorting(Frame& f, int n, const int* list, const Column& column, const Weight& weight) {
    int* sorted = f.take<int>(n);
    std::copy(list, list + n, sorted);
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

  int* values_;
  double* below_;
  int count_ = 0;
  double all_ = 0.0;
};

}  // namespace counter_free
}  // namespace dulmet
