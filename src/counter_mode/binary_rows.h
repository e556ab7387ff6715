// Two-valued data, object by object: for data whose every predictor is
// ordered with at most two values, and one class column, a node's class
// counts for every predictor come from one pass that adds byte rows, which
// the compiler turns into wide vector adds. Parents of leaves then cost a
// pass over their objects instead of one pass per predictor.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "counter_mode/leaf_parent_scan.h"
#include "counter_mode/search_context.h"
#include "search/scratch.h"

namespace dulmet {

class BinaryRows {
 public:
  // Null unless the current data qualify (classification, one response
  // column, every predictor ordered with at most two values).
  static std::unique_ptr<BinaryRows> for_data(const SearchContext& context);

  int classes() const { return classes_; }
  int lower(int i) const { return lower_[i - 1]; }
  int upper(int i) const { return upper_[i - 1]; }

  // ones[c * stride + i - 1]: objects of class c + 1 with the upper value
  // on predictor i; classcount[c]: objects of class c + 1.
  void count(int n, const int* list, int* ones, int* classcount) const;
  int stride() const { return stride_; }

 private:
  int classes_ = 0, stride_ = 0;
  const int* yi_ = nullptr;  // the one class column
  std::vector<int> lower_, upper_;
  std::vector<std::uint8_t> rows_;  // object-major, stride_ bytes per object
  mutable std::vector<std::uint8_t> bytes_;  // per-class byte counters of count()
};

// The node's split ranges, as getminmaxmspace would give them, from the
// counts of upper values.
void binary_ranges(const BinaryRows& rows, int predictors, int n, const int* ones, int* minm,
                   int* maxm);

// Visits the node's valid splits in order with both leaf risks.
template <class Visit>
void for_each_binary_split(const SearchContext& ctx, const BinaryRows& rows, Frame& frame, int n,
                           const int* ones, const int* classcount, Visit&& visit) {
  const int K = rows.classes(), stride = rows.stride();
  const int measure_code = ctx.measure, least_size = ctx.limits.minnodesize, predictors = ctx.npred;
  int* left = frame.take<int>(K);
  int* right = frame.take<int>(K);
  double* pr = measure_code == 3 ? frame.take<double>(2 * static_cast<std::size_t>(K)) : nullptr;
  auto risk_of = [&](const int* counts, int count) {
    if (count < least_size) return kPenaltyRisk;
    if (measure_code == 1) {
      int largest = 0;
      for (int c = 0; c < K; ++c) largest = counts[c] > largest ? counts[c] : largest;
      return static_cast<double>(count - largest);
    }
    return expected_risk_of_counts(K, counts, ctx.prior, ctx.lossm, ctx.classfreqy, pr, pr + K);
  };
  for (int i = 1; i <= predictors; ++i) {
    int nright = 0;
    for (int c = 0; c < K; ++c) nright += ones[c * stride + i - 1];
    if (nright == 0 || nright == n) continue;
    for (int c = 0; c < K; ++c) {
      right[c] = ones[c * stride + i - 1];
      left[c] = classcount[c] - right[c];
    }
    const int nleft = n - nright;
    visit(LeafPair{i, rows.lower(i), nleft, nright, risk_of(left, nleft), risk_of(right, nright)});
  }
}

}  // namespace dulmet
