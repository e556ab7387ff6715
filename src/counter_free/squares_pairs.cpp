#include "counter_free/squares_pairs.h"

#include <algorithm>
#include <cstddef>

#include "counter_free/squares_leaf.h"
#include "search/state.h"

namespace dulmet {
namespace counter_free {

SquaresPairs::SquaresPairs(const SquaresData& d)
    : d_(d), width_(1 + 2 * d.ndep), total_(width_), singles_(static_cast<std::size_t>(d.p) * width_),
      pairs_(static_cast<std::size_t>(d.p) * d.p * width_), side_(width_), part_(width_),
      other_(width_), rest_cell_(width_), best_(2 * static_cast<std::size_t>(d.p)),
      open_(2 * static_cast<std::size_t>(d.p)) {}

const double* SquaresPairs::pair(int a, int b) const {
  if (a > b) std::swap(a, b);
  return pairs_.data() + (static_cast<std::size_t>(a) * d_.p + b) * width_;
}

// Sums of whole multiples of one power of two, held exactly in any order.
void SquaresPairs::count(const SquaresFrame& node, std::vector<double>& total,
                         std::vector<double>& singles, std::vector<double>& pairs) const {
  total.assign(width_, 0.0);
  singles.assign(singles_.size(), 0.0);
  pairs.assign(pairs_.size(), 0.0);
  if (width_ == kOneColumn)
    add_cells<kOneColumn>(node, total, singles, pairs);
  else
    add_cells<0>(node, total, singles, pairs);
}

// W: the cell width when fixed at compile time, else 0 (width_ at run time).
template <int W>
void SquaresPairs::add_cells(const SquaresFrame& node, std::vector<double>& total,
                             std::vector<double>& singles, std::vector<double>& pairs) const {
  const int K = d_.ndep, p = d_.p;
  const int width = W ? W : width_;
  double v[kMaxFixedWidth];
  std::vector<double> wide(W ? 0 : width_);
  double* cellv = W ? v : wide.data();
  for (int t = 0; t < node.n; ++t) {
    const int o = node.list[t];
    cellv[0] = 1.0;
    for (int k = 0; k < K; ++k) {
      const double y = d_.response(k)[o];
      cellv[1 + k] = y;
      cellv[1 + K + k] = y * y;
    }
    for (int c = 0; c < width; ++c) total[c] += cellv[c];
    const int* m = d_.marked.data() + d_.marked_start[o];
    const int count = d_.marked_start[o + 1] - d_.marked_start[o];
    for (int u = 0; u < count; ++u) {
      double* s = singles.data() + static_cast<std::size_t>(m[u]) * width;
      for (int c = 0; c < width; ++c) s[c] += cellv[c];
      double* row = pairs.data() + static_cast<std::size_t>(m[u]) * p * width;
      for (int w = u + 1; w < count; ++w) {
        double* q = row + static_cast<std::size_t>(m[w]) * width;
        for (int c = 0; c < width; ++c) q[c] += cellv[c];
      }
    }
  }
}

double SquaresPairs::leaf(const double* cell) const {
  const int n = static_cast<int>(cell[0]);
  if (n < d_.minnodesize) return kPenaltyRisk;
  return squares_of_sums(d_.ndep, cell + 1, cell + 1 + d_.ndep, n);
}

// Each pair of predictors a < b is weighed once: its four cells' leaf risks
// give the split by b of both sides of a and the split by a of both sides
// of b. A side's best is the least of its leaf risk and its splits, the same
// value whatever order the splits are met in.
void SquaresPairs::children() {
  if (width_ == kOneColumn)
    best_splits<kOneColumn>();
  else
    best_splits<0>();
}

template <int W>
void SquaresPairs::best_splits() {
  const int width = W ? W : width_, p = d_.p;
  double fixed[4 * kMaxFixedWidth];
  double* c11 = W ? fixed : side_.data();
  double* c10 = W ? fixed + kMaxFixedWidth : part_.data();
  double* c01 = W ? fixed + 2 * kMaxFixedWidth : other_.data();
  double* c00 = W ? fixed + 3 * kMaxFixedWidth : rest_cell_.data();
  // Slot 2 q + 1: the side of q holding its marked value; 2 q: the other.
  for (int q = 0; q < p; ++q) {
    const double* sq = single(q);
    const int marked = static_cast<int>(sq[0]);
    const int sizes[2] = {static_cast<int>(total_[0]) - marked, marked};
    for (int m = 0; m < 2; ++m) {
      double* cell = m ? c11 : c10;
      for (int c = 0; c < width; ++c) cell[c] = m ? sq[c] : total_[c] - sq[c];
      const int n = sizes[m];
      const double h = n < d_.minnodesize ? kPenaltyRisk : leaf(cell);
      best_[2 * q + m] = h;
      open_[2 * q + m] = !(n <= d_.minnodesize || squares_homogeneous(d_, h, n));
    }
  }
  for (int a = 0; a < p; ++a) {
    if (d_.low[a] == d_.high[a]) continue;
    const double* sa = single(a);
    const double* row = pairs_.data() + static_cast<std::size_t>(a) * p * width;
    for (int b = a + 1; b < p; ++b) {
      if (d_.low[b] == d_.high[b]) continue;
      const bool a1 = open_[2 * a + 1], a0 = open_[2 * a], b1 = open_[2 * b + 1], b0 = open_[2 * b];
      if (!(a1 || a0 || b1 || b0)) continue;
      const double* sb = single(b);
      const double* ab = row + static_cast<std::size_t>(b) * width;
      for (int c = 0; c < width; ++c) {
        c11[c] = ab[c];
        c10[c] = sa[c] - ab[c];
        c01[c] = sb[c] - ab[c];
        c00[c] = (total_[c] - sa[c]) - c01[c];
      }
      const bool e11 = c11[0] == 0, e10 = c10[0] == 0, e01 = c01[0] == 0, e00 = c00[0] == 0;
      const double l11 = leaf(c11), l10 = leaf(c10), l01 = leaf(c01), l00 = leaf(c00);
      auto offer = [&](int slot, bool open, bool empty, double x, double y) {
        if (open && !empty && x + y < best_[slot]) best_[slot] = x + y;
      };
      offer(2 * a + 1, a1, e11 || e10, l11, l10);
      offer(2 * a, a0, e01 || e00, l01, l00);
      offer(2 * b + 1, b1, e11 || e01, l11, l01);
      offer(2 * b, b0, e10 || e00, l10, l00);
    }
  }
}

void SquaresPairs::hold_whole(const SquaresFrame& node) {
  count(node, whole_total_, whole_singles_, whole_pairs_);
  counted_ = rest_ = false;
}

void SquaresPairs::next_is_rest() { rest_ = counted_; }

Outcome SquaresPairs::solve(const SquaresFrame& node, double h, double bound) {
  if (rest_) {  // whole minus the part counted last, exactly
    for (int c = 0; c < width_; ++c) total_[c] = whole_total_[c] - total_[c];
    for (std::size_t c = 0; c < singles_.size(); ++c) singles_[c] = whole_singles_[c] - singles_[c];
    for (std::size_t c = 0; c < pairs_.size(); ++c) pairs_[c] = whole_pairs_[c] - pairs_[c];
  } else {
    count(node, total_, singles_, pairs_);
  }
  counted_ = !rest_;
  rest_ = false;
  children();
  Outcome best;
  best.kind = Outcome::exact;
  best.levels = 2;
  double r = h;
  for (int a = 0; a < d_.p; ++a) {
    if (d_.low[a] == d_.high[a]) continue;
    const int marked = static_cast<int>(single(a)[0]);
    if (marked == 0 || marked == node.n) continue;
    const bool marked_left = d_.marked_low[a];
    // Risks are not negative here (the sums are exact): the child with
    // fewer objects (the right one on equal counts) alone can rule a split out.
    const bool marked_first = node.n - marked <= marked ? !marked_left : marked_left;
    const double first = best_[2 * a + marked_first];
    if (!(first < std::min(r, bound))) continue;
    const double second = best_[2 * a + !marked_first];
    const double sum = marked_first == marked_left ? first + second : second + first;
    if (sum < r) r = sum, best.predictor = a, best.split = d_.low[a];
  }
  best.value = r;
  if (!(r < bound)) {
    best.kind = Outcome::lower;
    best.value = bound;
    best.predictor = -1;
  }
  return best;
}

}  // namespace counter_free
}  // namespace dulmet
