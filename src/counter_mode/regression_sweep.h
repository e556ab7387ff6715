// Squared errors of both children of many splits of one node in one pass,
// for a single response column. Each child is summed in list order with
// its other objects adding exact zeros: an accumulator that starts at +0
// never holds -0, so adding +0 leaves it as it is, and every child sum has
// the bits of the child's own evaluation. Splits ride two to a vector.
#pragma once
#include <cstdint>
#include <cstring>

#include "counter_mode/search_context.h"
#include "search/scratch.h"
#include "splits/splits.h"

namespace dulmet {

typedef double Doubles2 __attribute__((vector_size(16)));
typedef std::int64_t Lanes2 __attribute__((vector_size(16)));

class RegressionSweep {
 public:
  // `keys`: thresholds (ordered) or subset masks (categorical), `count` of
  // them, padded by the caller to an even count.
  RegressionSweep(const SearchContext& context, Frame& frame, int count)
      : count_(count), minnodesize_(context.limits.minnodesize), y_(context.responses(1)) {
    sums_ = frame.take<double>(4 * static_cast<std::size_t>(count));
  }

  void run(int n, const int* list, ByObject<int> column, const std::int64_t* keys, bool subsets) {
    const int count = count_;
    std::memset(sums_, 0, sizeof(double) * 4 * static_cast<std::size_t>(count));
    for (int t = 0; t < n; ++t) {
      const int o = list[t];
      const int v = column[o];
      const double y = y_[o], yy = y * y;
      const Doubles2 yv = {y, y}, yyv = {yy, yy};
      // Vector casts reinterpret the bits.
      const Lanes2 ybits = (Lanes2)yv;
      const Lanes2 yybits = (Lanes2)yyv;
      for (int k = 0; k < count; k += 2) {
        Lanes2 key;
        std::memcpy(&key, keys + k, sizeof key);
        const Lanes2 left = subsets ? subset_lanes(v, key) : threshold_lanes(v, key);
        accumulate(4 * k, ybits & left);
        accumulate(4 * k + 2, yybits & left);
        accumulate(4 * k + 4, ybits & ~left);
        accumulate(4 * k + 6, yybits & ~left);
      }
    }
  }

  // Leaf risk of split k's left or right child of `count` objects.
  double left(int k, int count) const { return sse(at(k, 0), at(k, 1), count); }
  double right(int k, int count) const { return sse(at(k, 2), at(k, 3), count); }

 private:
  static Lanes2 threshold_lanes(int v, Lanes2 key) {
    const Lanes2 value = {v, v};
    return value <= key;
  }
  // Codes outside 1..32 always go right.
  static Lanes2 subset_lanes(int c, Lanes2 key) {
    if (c < 1 || c > 32) return Lanes2{0, 0};
    return -((key >> (c - 1)) & 1);
  }

  // Lanes of pair p at offset `base`: sums of split 2p and 2p + 1.
  void accumulate(int base, Lanes2 bits) {
    Doubles2 s;
    std::memcpy(&s, sums_ + base, sizeof s);
    s += (Doubles2)bits;
    std::memcpy(sums_ + base, &s, sizeof s);
  }

  // Sum `which` (0: S left, 1: Q left, 2: S right, 3: Q right) of split k.
  double at(int k, int which) const { return sums_[4 * (k & ~1) + 2 * which + (k & 1)]; }

  double sse(double s, double q, int count) const {
    if (count < minnodesize_) return kPenaltyRisk;
    const double a = 0.0;
    return (a + q) - (s * s) / count;
  }

  int count_, minnodesize_;
  ByObject<double> y_;  // the one response column
  double* sums_;
};

}  // namespace dulmet
