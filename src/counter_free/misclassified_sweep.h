// One child's best single split along one value order, for misclassification
// of one response: the child's objects in order, their class counts growing
// on the low side of each threshold. The first strictly best threshold wins.
// The objects come in pieces, so the order need not be split in full when
// the sweep ends early.
#pragma once
#include <algorithm>
#include <utility>

#include "counter_free/packed_orders.h"

namespace dulmet {
namespace counter_free {

struct MisclassifiedSide {
  int n = 0;                 // objects of the child
  const int* total = nullptr;  // their class counts
  int* counts = nullptr;     // scratch, classes cells
  int best = 0;              // errors of the best so far, or the cap
  bool exact = true;         // best is a split's (or the leaf's) errors
  int floor = 0;             // a known lower bound: reaching it ends the search
  bool open = false;         // the best may still fall
  std::pair<int, int> split{-1, 0};  // predictor and value of the best
  bool live = false;         // this order's thresholds may still beat the best

  // The thresholds of predictor q follow.
  void begin(int q, int classes) {
    q_ = q;
    seen_ = ones_ = low_major_ = last_ = 0;
    high_cap_ = n;
    live = open;
    if (live && classes != 2) std::fill(counts, counts + classes, 0);
  }

  // The objects of the order up to place m of `e` (from where the last
  // piece ended).
  void feed(const PackedOrders::Cell* e, int m, int classes) {
    if (classes == 2) return feed_two_classes(e, m);
    // The low part's majority only grows and the high part's only shrinks
    // along the order, so the errors of the low part are a rising lower
    // bound, and the high majority last counted caps every later one.
    int low_major = low_major_, high_cap = high_cap_, last = last_, t = seen_;
    // Locals: the counts could alias the members, which would be read again
    // after every count.
    int* const count = counts;
    const int size = n;
    for (; t < m; ++t) {
      const int v = e[t].value;
      if (t > 0 && v != last && size - low_major - high_cap < best) {
        int high_major = 0;
        for (int k = 0; k < classes; ++k) high_major = std::max(high_major, total[k] - count[k]);
        high_cap = high_major;
        const int wrong = size - low_major - high_major;
        if (wrong < best && improve(wrong, last)) return;
      }
      low_major = std::max(low_major, ++count[e[t].label]);
      last = v;
      // No later threshold of this order can beat the best.
      if (t + 1 - low_major >= best) {
        live = false;
        return;
      }
    }
    seen_ = t;
    low_major_ = low_major;
    high_cap_ = high_cap;
    last_ = last;
  }

 private:
  // The same for two classes: the counts of the low part stay in registers
  // and every threshold is scored in constant time.
  void feed_two_classes(const PackedOrders::Cell* e, int m) {
    int ones = ones_, last = last_, t = seen_;
    const int zeros_all = total[0], ones_all = total[1];
    for (; t < m; ++t) {
      const int v = e[t].value;
      if (t > 0 && v != last) {
        const int zeros = t - ones;
        const int wrong = n - std::max(zeros, ones) - std::max(zeros_all - zeros, ones_all - ones);
        if (wrong < best && improve(wrong, last)) return;
      }
      ones += e[t].label;
      last = v;
      // No later threshold of this order can beat the best.
      if (std::min(t + 1 - ones, ones) >= best) {
        live = false;
        return;
      }
    }
    seen_ = t;
    ones_ = ones;
    last_ = last;
  }

  // A new best below the threshold after `value`; true when it reaches the floor.
  bool improve(int wrong, int value) {
    best = wrong;
    exact = true;
    split = {q_, value};
    if (wrong > floor) return false;
    open = live = false;
    return true;
  }

  int q_ = 0, seen_ = 0, ones_ = 0, low_major_ = 0, high_cap_ = 0, last_ = 0;
};

}  // namespace counter_free
}  // namespace dulmet
