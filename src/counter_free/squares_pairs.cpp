#include "counter_free/squares_pairs.h"

#include <algorithm>
#include <cstddef>

#include "counter_free/squares_leaf.h"
#include "counter_free/squares_pairs_wide.h"
#include "search/state.h"

namespace dulmet {
namespace counter_free {

SquaresPairs::SquaresPairs(const SquaresData& d)
    : d_(d), width_(1 + 2 * d.ndep), p_(static_cast<int>(d.weighed.size())),
      counted_mark_(d.n), node_mark_(d.n), counted_total_(width_),
      counted_singles_(static_cast<std::size_t>(p_) * width_),
      counted_pairs_(static_cast<std::size_t>(p_) * p_ * width_), side_(width_), part_(width_),
      other_(width_), rest_cell_(width_), best_(2 * static_cast<std::size_t>(p_)),
      open_(2 * static_cast<std::size_t>(p_)), inverse_(static_cast<std::size_t>(d.n) + 1, 0.0),
      margin_(d.reciprocal_margin) {
  // Slot 0 stands for an empty cell, whose screened risk is then 0.
  for (int m = 1; m <= d.n; ++m) inverse_[m] = 1.0 / static_cast<double>(m);
  total_ = &counted_total_;
  singles_ = &counted_singles_;
  pairs_ = &counted_pairs_;
  wide_ = wide_pair_rows_available();
}

const double* SquaresPairs::pair(int a, int b) const {
  if (a > b) std::swap(a, b);
  return pairs_->data() + (static_cast<std::size_t>(a) * p_ + b) * width_;
}

// Sums of whole multiples of one power of two, held exactly in any order.
void SquaresPairs::count(const SquaresFrame& node, std::vector<double>& total,
                         std::vector<double>& singles, std::vector<double>& pairs) const {
  total.assign(width_, 0.0);
  singles.assign(static_cast<std::size_t>(p_) * width_, 0.0);
  pairs.assign(static_cast<std::size_t>(p_) * p_ * width_, 0.0);
  add_objects(node.list.data(), node.n, 1.0, total, singles, pairs);
}

void SquaresPairs::add_objects(const int* list, int n, double sign, std::vector<double>& total,
                               std::vector<double>& singles, std::vector<double>& pairs) const {
  if (width_ == kOneColumn)
    add_cells<kOneColumn>(list, n, sign, total, singles, pairs);
  else
    add_cells<0>(list, n, sign, total, singles, pairs);
}

// W: the cell width when fixed at compile time, else 0 (width_ at run time).
template <int W>
void SquaresPairs::add_cells(const int* list, int n, double sign, std::vector<double>& total,
                             std::vector<double>& singles, std::vector<double>& pairs) const {
  const int K = d_.ndep, p = p_;
  const int width = W ? W : width_;
  double v[kMaxFixedWidth];
  std::vector<double> wide(W ? 0 : width_);
  double* cellv = W ? v : wide.data();
  for (int t = 0; t < n; ++t) {
    const int o = list[t];
    cellv[0] = sign;
    for (int k = 0; k < K; ++k) {
      const double y = d_.response(k)[o];
      cellv[1 + k] = sign * y;
      cellv[1 + K + k] = sign * (y * y);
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

void SquaresPairs::recount(const SquaresFrame& node) {
  const int n = node.n;
  const int* list = node.list.data();
  for (int t = 0; t < n; ++t) node_mark_[list[t]] = 1;
  int leaving = 0, joining = 0;
  for (const int o : counted_list_) leaving += !node_mark_[o];
  for (int t = 0; t < n; ++t) joining += !counted_mark_[list[t]];
  if (leaving + joining < n) {
    moved_.clear();
    for (const int o : counted_list_)
      if (!node_mark_[o]) moved_.push_back(o);
    add_objects(moved_.data(), leaving, -1.0, counted_total_, counted_singles_, counted_pairs_);
    moved_.clear();
    for (int t = 0; t < n; ++t)
      if (!counted_mark_[list[t]]) moved_.push_back(list[t]);
    add_objects(moved_.data(), joining, 1.0, counted_total_, counted_singles_, counted_pairs_);
  } else {
    count(node, counted_total_, counted_singles_, counted_pairs_);
  }
  for (const int o : counted_list_) counted_mark_[o] = 0;
  counted_list_.assign(list, list + n);
  for (int t = 0; t < n; ++t) counted_mark_[list[t]] = 1, node_mark_[list[t]] = 0;
}

double SquaresPairs::leaf(const double* cell) const {
  const int n = static_cast<int>(cell[0]);
  if (penalised(d_.minnodesize, n)) return kPenaltyRisk;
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
  const int width = W ? W : width_, p = p_;
  double fixed[4 * kMaxFixedWidth];
  double* c11 = W ? fixed : side_.data();
  double* c10 = W ? fixed + kMaxFixedWidth : part_.data();
  double* c01 = W ? fixed + 2 * kMaxFixedWidth : other_.data();
  double* c00 = W ? fixed + 3 * kMaxFixedWidth : rest_cell_.data();
  // Slot 2 q + 1: the side of q holding its marked value; 2 q: the other.
  for (const int q : varying_) {
    const double* sq = single(q);
    const int marked = static_cast<int>(sq[0]);
    const std::vector<double>& total = *total_;
    const int sizes[2] = {static_cast<int>(total[0]) - marked, marked};
    for (int m = 0; m < 2; ++m) {
      double* cell = m ? c11 : c10;
      for (int c = 0; c < width; ++c) cell[c] = m ? sq[c] : total[c] - sq[c];
      const int n = sizes[m];
      const double h = penalised(d_.minnodesize, n) ? kPenaltyRisk : leaf(cell);
      best_[2 * q + m] = h;
      open_[2 * q + m] = !(too_few_to_split(d_.minnodesize, n) || squares_homogeneous(d_, h, n));
    }
  }
  if (W == kOneColumn && no_leaf_penalised(d_.minnodesize)) {
    one_column_pairs();
    return;
  }
  for (std::size_t u = 0; u < varying_.size(); ++u) {
    const int a = varying_[u];
    const double* sa = single(a);
    const double* row = pairs_->data() + static_cast<std::size_t>(a) * p * width;
    for (std::size_t w = u + 1; w < varying_.size(); ++w) {
      const int b = varying_[w];
      const bool a1 = open_[2 * a + 1], a0 = open_[2 * a], b1 = open_[2 * b + 1], b0 = open_[2 * b];
      if (!(a1 || a0 || b1 || b0)) continue;
      const double* sb = single(b);
      const double* ab = row + static_cast<std::size_t>(b) * width;
      for (int c = 0; c < width; ++c) {
        c11[c] = ab[c];
        c10[c] = sa[c] - ab[c];
        c01[c] = sb[c] - ab[c];
        c00[c] = ((*total_)[c] - sa[c]) - c01[c];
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

// The pairs of best_splits() for one response column and no small-node
// penalty: every non-empty cell's leaf risk is q - s * s / n, the same bits
// as leaf(), and the four cells of a pair are held in registers.
// The same values four pairs at a time, where the processor has the
// registers: sides laid out by varying position, then written back.
void SquaresPairs::wide_pairs() {
  const int count = static_cast<int>(varying_.size());
  side_best_[0].resize(count);
  side_best_[1].resize(count);
  side_open_[0].resize(count);
  side_open_[1].resize(count);
  for (int w = 0; w < count; ++w) {
    const int q = varying_[w];
    for (int m = 0; m < 2; ++m) {
      side_best_[m][w] = best_[2 * q + m];
      side_open_[m][w] = open_[2 * q + m];
    }
  }
  PairRows rows;
  rows.count = count;
  rows.varying = varying_.data();
  rows.p = p_;
  rows.total = total_->data();
  rows.singles = singles_->data();
  rows.pairs = pairs_->data();
  rows.best1 = side_best_[1].data();
  rows.best0 = side_best_[0].data();
  rows.open1 = side_open_[1].data();
  rows.open0 = side_open_[0].data();
  wide_pair_rows(rows);
  for (int w = 0; w < count; ++w)
    for (int m = 0; m < 2; ++m) best_[2 * varying_[w] + m] = side_best_[m][w];
}

void SquaresPairs::one_column_pairs() {
  if (wide_) {
    wide_pairs();
    return;
  }
  const int p = p_;
  const double* total = total_->data();
  const double* singles = singles_->data();
  const double* pairs = pairs_->data();
  double* best = best_.data();
  const unsigned char* open = open_.data();
  auto risk = [](double n, double s, double q) { return (0.0 + q) - (s * s) / n; };
  // Leaves first taken with reciprocals of the counts: a pair of them is
  // within the reciprocal margin of the pair divided out, so only pairs
  // that may beat a side's best are divided.
  const double* inverse = inverse_.data();
  const double margin = margin_;
  auto screen = [inverse](double n, double s, double q) {
    return (0.0 + q) - (s * s) * inverse[static_cast<int>(n)];
  };
  const int* varying = varying_.data();
  const int count = static_cast<int>(varying_.size());
  for (int u = 0; u < count; ++u) {
    const int a = varying[u];
    const double* sa = singles + 3 * static_cast<std::size_t>(a);
    const double* row = pairs + static_cast<std::size_t>(a) * p * 3;
    const double na = sa[0], ya = sa[1], qa = sa[2];
    const double nr = total[0] - na, yr = total[1] - ya, qr = total[2] - qa;
    // Risks are not negative here: a side at zero has its best.
    auto live = [&](int slot) { return open[slot] && best[slot] > 0.0; };
    for (int w = u + 1; w < count; ++w) {
      const int b = varying[w];
      const bool a1 = live(2 * a + 1), a0 = live(2 * a), b1 = live(2 * b + 1), b0 = live(2 * b);
      if (!(a1 || a0 || b1 || b0)) continue;
      const double* sb = singles + 3 * static_cast<std::size_t>(b);
      const double* ab = row + 3 * static_cast<std::size_t>(b);
      const double n11 = ab[0], y11 = ab[1], q11 = ab[2];
      const double n10 = na - n11, y10 = ya - y11, q10 = qa - q11;
      const double n01 = sb[0] - n11, y01 = sb[1] - y11, q01 = sb[2] - q11;
      const double n00 = nr - n01, y00 = yr - y01, q00 = qr - q01;
      const bool e11 = n11 == 0, e10 = n10 == 0, e01 = n01 == 0, e00 = n00 == 0;
      const double s11 = screen(n11, y11, q11), s10 = screen(n10, y10, q10);
      const double s01 = screen(n01, y01, q01), s00 = screen(n00, y00, q00);
      // x and y: the cells' (count, sum, squares) of the side's two children.
      auto offer = [&](int slot, bool side_open, bool empty, double sx, double sy,
                       const double* x, const double* y) {
        if (!side_open || empty || !(sx + sy - margin < best[slot])) return;
        const double sum = risk(x[0], x[1], x[2]) + risk(y[0], y[1], y[2]);
        if (sum < best[slot]) best[slot] = sum;
      };
      const double c11[3] = {n11, y11, q11}, c10[3] = {n10, y10, q10};
      const double c01[3] = {n01, y01, q01}, c00[3] = {n00, y00, q00};
      offer(2 * a + 1, a1, e11 || e10, s11, s10, c11, c10);
      offer(2 * a, a0, e01 || e00, s01, s00, c01, c00);
      offer(2 * b + 1, b1, e11 || e01, s11, s01, c11, c01);
      offer(2 * b, b0, e10 || e00, s10, s00, c10, c00);
    }
  }
}

// A predictor that takes one value at the node splits no side: only
// pairs of predictors that vary here are weighed.
void SquaresPairs::find_varying() {
  varying_.clear();
  for (int q = 0; q < p_; ++q) {
    const double marked = single(q)[0];
    if (marked > 0 && marked < (*total_)[0]) varying_.push_back(q);
  }
}

// The rest's pair sums, whole less the part counted last, exactly: only
// those of pairs that vary in the rest are read.
void SquaresPairs::rest_pairs() {
  const std::size_t width = static_cast<std::size_t>(width_), p = static_cast<std::size_t>(p_);
  for (std::size_t u = 0; u < varying_.size(); ++u) {
    const std::size_t row = static_cast<std::size_t>(varying_[u]) * p;
    for (std::size_t w = u + 1; w < varying_.size(); ++w) {
      const std::size_t at = (row + static_cast<std::size_t>(varying_[w])) * width;
      for (std::size_t c = 0; c < width; ++c) rest_pairs_[at + c] = whole_pairs_[at + c] - counted_pairs_[at + c];
    }
  }
}

void SquaresPairs::hold_whole(const SquaresFrame& node) {
  recount(node);
  whole_total_ = counted_total_;
  whole_singles_ = counted_singles_;
  whole_pairs_ = counted_pairs_;
  counted_ = rest_ = false;
}

void SquaresPairs::next_is_rest() { rest_ = counted_; }

Outcome SquaresPairs::solve(const SquaresFrame& node, double h, double bound) {
  if (rest_) {  // whole minus the part counted last, exactly
    rest_total_.resize(width_);
    rest_singles_.resize(counted_singles_.size());
    rest_pairs_.resize(counted_pairs_.size());
    for (int c = 0; c < width_; ++c) rest_total_[c] = whole_total_[c] - counted_total_[c];
    for (std::size_t c = 0; c < rest_singles_.size(); ++c)
      rest_singles_[c] = whole_singles_[c] - counted_singles_[c];
    total_ = &rest_total_;
    singles_ = &rest_singles_;
    pairs_ = &rest_pairs_;
    find_varying();
    rest_pairs();
  } else {
    recount(node);
    total_ = &counted_total_;
    singles_ = &counted_singles_;
    pairs_ = &counted_pairs_;
    find_varying();
  }
  counted_ = !rest_;
  rest_ = false;
  children();
  Outcome best;
  best.kind = Outcome::exact;
  best.levels = 2;
  double r = h;
  for (int k = 0; k < p_; ++k) {
    const int marked = static_cast<int>(single(k)[0]);
    if (marked == 0 || marked == node.n) continue;
    const int a = d_.weighed[k];
    const bool marked_left = d_.marked_low[a];
    // Risks are not negative here (the sums are exact): the child with
    // fewer objects (the right one on equal counts) alone can rule a split out.
    const bool marked_first = node.n - marked <= marked ? !marked_left : marked_left;
    const double first = best_[2 * k + marked_first];
    if (!(first < std::min(r, bound))) continue;
    const double second = best_[2 * k + !marked_first];
    const double sum = marked_first == marked_left ? first + second : second + first;
    if (sum < r) r = sum, best.predictor = a, best.split = d_.low[a];
  }
  best.value = r;
  if (!(r < bound))
    best.only_bound(bound);
  return best;
}

}  // namespace counter_free
}  // namespace dulmet
