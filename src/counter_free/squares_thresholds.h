// The thresholds of one predictor at a node of two or more split levels,
// searched for the first strictly best split below a limit. Without
// penalties or homogeneity stops a child's true optimum only grows as
// objects join it, and a computed optimum is within `slack` / 2 of the
// true one, so between evaluated thresholds a and b every split costs at
// least (left(a) - slack) + (right(b) - slack) (and each child no less
// than the floor): ranges are passed over on that bound, lowest bound
// first, and ties still go to the earliest.
#pragma once
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <vector>

#include "counter_free/threshold_ranges.h"

namespace dulmet {
namespace counter_free {

// One evaluated threshold: lower bounds of both children (their optima
// when exact) and of the split's risk.
struct SquaresSplit {
  double sum = 0.0, left = 0.0, right = 0.0;
  double first = 0.0;  // exact: the risk of the child searched first
  bool exact = false;
};

class SquaresThresholds {
 public:
  // Thresholds 0..count-1; a split must cost strictly less than `limit`.
  // `floor`: no risk lies below it.
  // `reached`, when given, is a risk another search has reached, read as
  // it falls: a split must also cost no more than it (ties go to the
  // earlier search, which bounds this one strictly by what it reached).
  SquaresThresholds(int count, double limit, double slack, double floor,
                    const std::atomic<double>* reached = nullptr)
      : count_(count), limit_(limit), slack_(slack), floor_(floor), reached_(reached) {}

  // eval(j, below, left, right) evaluates threshold j, exactly when its risk
  // is below `below`, given lower bounds of its children; `ranges` says
  // whether the growth bound holds; `stop()` ends early. The index of the
  // first best threshold, or -1.
  template <class Eval, class Stop>
  int run(bool ranges, Eval&& eval, Stop&& stop) {
    if (count_ <= 0) return -1;
    if (!ranges) {
      for (int j = 0; j < count_ && !stop(); ++j) consider(j, eval(j, bar(j), floor_, floor_));
      return best_;
    }
    // Slot k holds threshold k - 1; slots 0 and count + 1 stand for the
    // splits with an empty side, whose empty child costs 0.
    values_.assign(count_ + 2, SquaresSplit{});
    values_[0].left = values_[count_ + 1].right = floor_;
    queue_.clear();
    push(0, count_ + 1);
    while (!queue_.empty() && !stop()) {
      const ThresholdRange range = pop_range(queue_);
      const int a = range.a, b = range.b;
      if (!(range_bound(a, b) < bar(a))) continue;
      const int mid = a + (b - a) / 2;
      around_ = {a, b};
      values_[mid] = eval(mid - 1, bar(mid - 1), grown(values_[a].left), grown(values_[b].right));
      consider(mid - 1, values_[mid]);
      push(a, mid);
      push(mid, b);
    }
    return best_;
  }

  // The evaluated slots around the threshold being evaluated (slot k holds
  // threshold k - 1; 0 and count + 1 the empty sides): while ranges are
  // searched, else {-1, -1}.
  struct Around {
    int a = -1, b = -1;
  };
  Around around() const { return around_; }
  // Slot k's evaluated split (exact when `exact`).
  const SquaresSplit& known(int k) const { return values_[k]; }
  int slots() const { return count_ + 2; }

  double best_value() const { return value_; }
  const SquaresSplit& best_split() const { return split_; }

 private:
  // Threshold j must cost below this: below the limit, and below the best
  // so far, or equal to it when it comes earlier.
  double bar(int j) const { return first_best_bar(j, best_, value_, limit_now()); }

  double limit_now() const {
    if (!reached_) return limit_;
    const double r = std::nextafter(reached_->load(std::memory_order_relaxed),
                                    std::numeric_limits<double>::infinity());
    return r < limit_ ? r : limit_;
  }

  void consider(int j, const SquaresSplit& v) {
    if (!v.exact || !(v.sum < limit_now())) return;
    if (beats_first_best(j, v.sum, best_, value_)) {
      best_ = j;
      value_ = v.sum;
      split_ = v;
    }
  }

  // A child's optimum over more objects, from one over fewer.
  double grown(double fewer) const { return std::max(floor_, fewer - slack_); }

  void push(int a, int b) {
    if (b - a <= 1) return;
    push_range(queue_, ThresholdRange{range_bound(a, b), a, b});
  }

  // A lower bound of every split strictly between slots a and b.
  double range_bound(int a, int b) const { return grown(values_[a].left) + grown(values_[b].right); }

  int count_;
  double limit_, slack_, floor_;
  const std::atomic<double>* reached_;
  int best_ = -1;
  double value_ = 0.0;
  SquaresSplit split_;
  std::vector<SquaresSplit> values_;
  std::vector<ThresholdRange> queue_;
  Around around_;
};

}  // namespace counter_free
}  // namespace dulmet
