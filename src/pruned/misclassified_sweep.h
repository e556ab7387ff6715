// One child's best single split along one value order, for misclassification
// of one response: the child's objects in order, their class counts growing
// on the low side of each threshold. The first strictly best threshold wins.
#pragma once
#include <algorithm>
#include <utility>

#include "pruned/packed_orders.h"

namespace dulmet {
namespace pruned {

struct MisclassifiedSide {
  int n = 0;                 // objects of the child
  const int* total = nullptr;  // their class counts
  int* counts = nullptr;     // scratch, classes cells
  int best = 0;              // errors of the best so far, or the cap
  bool exact = true;         // best is a split's (or the leaf's) errors
  int floor = 0;             // a known lower bound: reaching it ends the search
  bool open = false;         // the best may still fall
  std::pair<int, int> split{-1, 0};  // predictor and value of the best

  // Thresholds of predictor q between the m objects of `e`, in value order.
  void sweep(const PackedOrders::Cell* e, int m, int classes, int q) {
    std::fill(counts, counts + classes, 0);
    // The low part's majority only grows and the high part's only shrinks
    // along the order, so the errors of the low part are a rising lower
    // bound, and the high majority last counted caps every later one.
    int low_major = 0, high_cap = n, last = 0;
    for (int t = 0; t < m; ++t) {
      const int v = e[t].value;
      if (t > 0 && v != last && n - low_major - high_cap < best) {
        int high_major = 0;
        for (int k = 0; k < classes; ++k) high_major = std::max(high_major, total[k] - counts[k]);
        high_cap = high_major;
        const int wrong = n - low_major - high_major;
        if (wrong < best) {
          best = wrong;
          exact = true;
          split = {q, last};
          if (wrong <= floor) {
            open = false;
            return;
          }
        }
      }
      low_major = std::max(low_major, ++counts[e[t].label]);
      last = v;
      // No later threshold of this order can beat the best.
      if (t + 1 - low_major >= best) return;
    }
  }

  // The same for two classes: the counts of the low part stay in registers
  // and every threshold is scored in constant time.
  void sweep_two_classes(const PackedOrders::Cell* e, int m, int q) {
    int ones = 0, last = 0;
    const int zeros_all = total[0], ones_all = total[1];
    for (int t = 0; t < m; ++t) {
      const int v = e[t].value;
      if (t > 0 && v != last) {
        const int zeros = t - ones;
        const int wrong = n - std::max(zeros, ones) - std::max(zeros_all - zeros, ones_all - ones);
        if (wrong < best) {
          best = wrong;
          exact = true;
          split = {q, last};
          if (wrong <= floor) {
            open = false;
            return;
          }
        }
      }
      ones += e[t].label;
      last = v;
      // No later threshold of this order can beat the best.
      if (std::min(t + 1 - ones, ones) >= best) return;
    }
  }
};

}  // namespace pruned
}  // namespace dulmet
