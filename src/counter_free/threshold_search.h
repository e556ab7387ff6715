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

#include "counter_free/threshold_ranges.h"

namespace dulmet {
namespace counter_free {

// One evaluated threshold: lower bounds of both children and of their sum;
// exact when the sum is the split's risk.
struct ThresholdValue {
  double sum = 0.0, left = 0.0, right = 0.0;
  bool exact = false;
};

class ThresholdSearch {
 public:
  // Thresholds 0..count-1; `limit`: a split must cost strictly less.
  // `rounding`: the relative error a range bound allows for, against the
  // sizes of the terms it is made of (0 for whole numbers).
  ThresholdSearch(int count, double limit, double rounding)
      : count_(count), limit_(limit), rounding_(rounding) {}

  // Most the sum can fall while moving from threshold a to b, one object at
  // a time (each move lowers one child's optimum by at most its weight);
  // unset, only the growth bound is used.
  void set_moves(const double* weight_before, double weight_all) {
    moved_ = weight_before;
    all_ = weight_all;
  }
  // Whether an evaluation is taken past the bar, as far as passing over a
  // neighbouring range needs. Where leaves are counted a child searched
  // under a looser bound loses the cheap refusals of tight ones, and the
  // extra reach costs more than the ranges it passes over.
  void reach_past_bar(bool on) { reach_past_bar_ = on; }
  // A lower bound of the node's optimum one level down: what a split with
  // an empty side would cost.
  void set_edge(double edge) { edge_ = edge; }
  // Only thresholds first..last-1 are tried; the others still bound them.
  void set_range(int first, int last) {
    first_ = first;
    last_ = last;
  }

  // eval(j, below, left, right) evaluates threshold j, exactly when its risk
  // is below `below`, knowing lower bounds of its children from the
  // thresholds around it; `stop()` ends early. Returns the index of the
  // first best threshold, or -1. `below` is never under what threshold j
  // must cost to matter; in a range search it may be above, by as much as
  // its value must reach to pass over a range beside it.
  template <class Eval, class Stop>
  int run(bool ranges, Eval&& eval, Stop&& stop) {
    if (count_ <= 0) return -1;
    if (!ranges) {
      const int end = std::min(last_, count_);
      for (int j = std::max(first_, 0); j < end && !stop(); ++j)
        consider(j, eval(j, bar(j), 0.0, 0.0));
      return best_;
    }
    // Slot k holds threshold k - 1; slots 0 and count + 1 stand for the
    // splits with an empty side, whose children cost 0 and `edge`.
    values_.assign(count_ + 2, ThresholdValue{});
    values_[0] = ThresholdValue{edge_, 0.0, edge_, true};
    values_[count_ + 1] = ThresholdValue{edge_, edge_, 0.0, true};
    // Ranges go by their bound, lowest first: the best split is found early
    // and then passes over the most.
    queue_.clear();
    push(0, count_ + 1);
    while (!queue_.empty() && !stop()) {
      const ThresholdRange range = pop_range(queue_);
      const int a = range.a, b = range.b;
      if (passed_over(a, b)) continue;
      const int mid = std::min(std::max(a + (b - a) / 2, first_ + 1), last_);
      values_[mid] = eval(mid - 1, reach(a, mid, b), values_[a].left, values_[b].right);
      consider(mid - 1, values_[mid]);
      push(a, mid);
      push(mid, b);
    }
    return best_;
  }

  double best_value() const { return value_; }
  // What threshold j must cost below to matter, now; an evaluation whose
  // lower bounds reach it may return them, however far they are below the
  // value it was asked to reach.
  double bar_at(int j) const { return bar(j); }

 private:
  // Threshold j must cost below this to matter: below the limit, and below
  // the best so far, or equal to it when it comes earlier.
  double bar(int j) const { return first_best_bar(j, best_, value_, limit_); }

  // How far the evaluation of slot m, between slots a and b, is worth
  // taking: a value known only to be at least the bar passes over almost
  // none of its neighbours, while one that reaches the returned level passes
  // over the whole range on one side of m (the nearer to done of the two).
  // Never below the bar; the split's own test stays against the bar.
  double reach(int a, int m, int b) const {
    const double at = bar(m - 1);
    if (!moved_ || !reach_past_bar_) return at;
    // range_bound(a, m) >= at once the sum at m is at least this.
    auto passing = [&](int end, double fall) {
      return std::max(at, 2.0 * at - values_[end].sum + fall);
    };
    const double low = m - a > 1 ? passing(a, moved_at(m) - moved_at(a)) : at;
    const double high = b - m > 1 ? passing(b, moved_at(b) - moved_at(m)) : at;
    return std::min(low, high);
  }

  void consider(int j, const ThresholdValue& v) {
    if (!v.exact || !(v.sum < limit_)) return;
    if (beats_first_best(j, v.sum, best_, value_)) {
      best_ = j;
      value_ = v.sum;
    }
  }

  double moved_at(int slot) const {
    return slot == 0 ? 0.0 : slot > count_ ? all_ : moved_[slot - 1];
  }

  void push(int a, int b) {
    // Slots strictly between a and b hold thresholds a..b-2.
    if (b - a <= 1 || a > last_ - 1 || b - 2 < first_) return;
    push_range(queue_, ThresholdRange{range_bound(a, b), a, b});
  }

  // No threshold strictly between slots a and b can matter.
  bool passed_over(int a, int b) const { return !(range_bound(a, b) < bar(a)); }

  // A lower bound of every split strictly between slots a and b.
  double range_bound(int a, int b) const {
    double bound = values_[a].left + values_[b].right;
    double size = std::fabs(values_[a].left) + std::fabs(values_[b].right);
    if (moved_) {  // sums that are lower bounds serve as well
      // From both ends the sum falls by at most the weight moved; it meets
      // in between at no less than half of what is left. The weight moved
      // is a difference of running sums, as precise as they are large.
      const double fall = moved_at(b) - moved_at(a);
      bound = std::max(bound, 0.5 * (values_[a].sum + values_[b].sum - fall));
      size += std::fabs(values_[a].sum) + std::fabs(values_[b].sum) + moved_at(a) + moved_at(b);
    }
    if (rounding_ == 0.0) return bound;
    return bound - rounding_ * size - 1e-300;
  }

  int count_;
  int first_ = 0, last_ = std::numeric_limits<int>::max();
  double limit_, rounding_;
  const double* moved_ = nullptr;
  bool reach_past_bar_ = true;
  double all_ = 0.0, edge_ = 0.0;
  int best_ = -1;
  double value_ = 0.0;
  std::vector<ThresholdValue> values_;
  std::vector<ThresholdRange> queue_;
};

}  // namespace counter_free
}  // namespace dulmet
