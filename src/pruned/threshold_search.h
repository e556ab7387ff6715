// The thresholds of one predictor at a node, searched for the first
// strictly best split below a limit. Where the data allow it (no penalty,
// no homogeneity stop), a child's optimum only grows as objects join it, so
// between two evaluated thresholds a and b every split costs at least
// left(a) + right(b); whole ranges are passed over on that bound, and ties
// still go to the earliest threshold.
#pragma once
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace dulmet {
namespace pruned {

// One evaluated threshold: lower bounds of both children and of their sum;
// exact when the sum is the split's risk.
struct ThresholdValue {
  double sum = 0.0, left = 0.0, right = 0.0;
  bool exact = false;
};

class ThresholdSearch {
 public:
  // Thresholds 0..count-1; `limit`: a split must cost strictly less.
  // `margin` keeps the range bound clear of rounding (0 for whole numbers).
  ThresholdSearch(int count, double limit, double margin)
      : count_(count), limit_(limit), margin_(margin) {}

  // Most the sum can fall while moving from threshold a to b, one object at
  // a time (each move lowers one child's optimum by at most its weight);
  // unset, only the growth bound is used.
  void set_moves(const double* weight_before) { moved_ = weight_before; }

  // eval(j, below) evaluates threshold j, exactly when its risk is below
  // `below`; returns false from `stop()` to end early. Returns the index of
  // the first best threshold, or -1.
  template <class Eval, class Stop>
  int run(bool ranges, Eval&& eval, Stop&& stop) {
    if (count_ <= 0) return -1;
    if (!ranges) {
      for (int j = 0; j < count_ && !stop(); ++j) consider(j, eval(j, bar(j)));
      return best_;
    }
    values_.assign(count_, ThresholdValue{});
    values_[0] = eval(0, bar(0));
    consider(0, values_[0]);
    if (count_ == 1 || stop()) return best_;
    values_[count_ - 1] = eval(count_ - 1, bar(count_ - 1));
    consider(count_ - 1, values_[count_ - 1]);
    stack_.assign(1, {0, count_ - 1});
    while (!stack_.empty() && !stop()) {
      const auto [a, b] = stack_.back();
      stack_.pop_back();
      if (b - a <= 1 || passed_over(a, b)) continue;
      const int mid = a + (b - a) / 2;
      values_[mid] = eval(mid, bar(mid));
      consider(mid, values_[mid]);
      stack_.push_back({mid, b});
      stack_.push_back({a, mid});
    }
    return best_;
  }

  double best_value() const { return value_; }

 private:
  // Threshold j must cost below this to matter: below the limit, and below
  // the best so far, or equal to it when it comes earlier.
  double bar(int j) const {
    if (best_ < 0) return limit_;
    const double tie = j < best_ ? std::nextafter(value_, std::numeric_limits<double>::infinity())
                                 : value_;
    return tie < limit_ ? tie : limit_;
  }

  void consider(int j, const ThresholdValue& v) {
    if (!v.exact || !(v.sum < limit_)) return;
    if (best_ < 0 || v.sum < value_ || (v.sum == value_ && j < best_)) {
      best_ = j;
      value_ = v.sum;
    }
  }

  // No threshold strictly between a and b can matter.
  bool passed_over(int a, int b) const {
    double bound = values_[a].left + values_[b].right;
    if (moved_ && values_[a].exact && values_[b].exact) {
      // From both ends the sum falls by at most the weight moved; it meets
      // in between at no less than half of what is left.
      const double fall = moved_[b] - moved_[a];
      bound = std::max(bound, 0.5 * (values_[a].sum + values_[b].sum - fall));
    }
    bound -= margin_;
    return !(bound < bar(a + 1));
  }

  int count_;
  double limit_, margin_;
  const double* moved_ = nullptr;
  int best_ = -1;
  double value_ = 0.0;
  std::vector<ThresholdValue> values_;
  std::vector<std::pair<int, int>> stack_;
};

}  // namespace pruned
}  // namespace dulmet
