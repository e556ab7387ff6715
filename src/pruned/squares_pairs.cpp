/*
 * Finds the least sum-of-squares risk of a tree of at most two split levels on two-valued
 * predictors, without building child nodes. One pass over the node's objects gathers counts,
 * response sums and sums of squares by marked predictor and by pair of them; solve() then tries
 * each first split, and child() derives the second level from those tables through cell(). Calling
 * hold_whole() on the parent, solve() on one child, then next_is_rest() and solve() on its sibling
 * gets the sibling's tables by subtraction instead of a second pass.
 */
#include "pruned/squares_pairs.h"

#include <algorithm>
#include <cstddef>

#include "pruned/squares_leaf.h"
#include "search/state.h"

namespace dulmet {
namespace pruned {

// With 2 responses a block is 5 doubles: the object count, two sums, two sums of squares.
SquaresPairs::SquaresPairs(const SquaresData& d)
    : d_(d), width_(1 + 2 * d.ndep), total_(width_), singles_(static_cast<std::size_t>(d.p) * width_),
      pairs_(static_cast<std::size_t>(d.p) * d.p * width_), side_(width_), part_(width_),
      other_(width_) {}

const double* SquaresPairs::pair(int a, int b) const {
  if (a > b) std::swap(a, b);
  return pairs_.data() + (static_cast<std::size_t>(a) * d_.p + b) * width_;
}

// Sums of whole multiples of one power of two, held exactly in any order.
void SquaresPairs::count(const SquaresFrame& node, std::vector<double>& total,
                         std::vector<double>& singles, std::vector<double>& pairs) const {
  const int K = d_.ndep, p = d_.p;
  total.assign(width_, 0.0);
  singles.assign(singles_.size(), 0.0);
  pairs.assign(pairs_.size(), 0.0);
  std::vector<double> v(width_);
  for (int t = 0; t < node.n; ++t) {
    const int o = node.list[t];
    v[0] = 1.0;
    for (int k = 0; k < K; ++k) {
      const double y = d_.response(k)[o];
      v[1 + k] = y;
      v[1 + K + k] = y * y;
    }
    for (int c = 0; c < width_; ++c) total[c] += v[c];
    const int* m = d_.marked.data() + d_.marked_start[o];
    const int count = d_.marked_start[o + 1] - d_.marked_start[o];
    for (int u = 0; u < count; ++u) {
      double* s = singles.data() + static_cast<std::size_t>(m[u]) * width_;
      for (int c = 0; c < width_; ++c) s[c] += v[c];
      // A pair is stored once, under its smaller predictor, as pair() reads it; this relies on
      // each object's marked list ascending.
      for (int w = u + 1; w < count; ++w) {
        double* q = pairs.data() + (static_cast<std::size_t>(m[u]) * p + m[w]) * width_;
        for (int c = 0; c < width_; ++c) q[c] += v[c];
      }
    }
  }
}

void SquaresPairs::cell(int a, bool ma, int b, bool mb, double* out) const {
  const double* sa = single(a);
  if (b < 0) {
    for (int c = 0; c < width_; ++c) out[c] = ma ? sa[c] : total_[c] - sa[c];
    return;
  }
  const double* sb = single(b);
  const double* ab = pair(a, b);
  // With 10 objects, 6 marked in a, 5 in b and 4 in both, the cell marked in neither holds 10 - 6
  // - 5 + 4 = 3.
  for (int c = 0; c < width_; ++c) {
    const double both = ab[c];
    if (ma && mb) out[c] = both;
    else if (ma) out[c] = sa[c] - both;
    else if (mb) out[c] = sb[c] - both;
    else out[c] = total_[c] - sa[c] - sb[c] + both;
  }
}

double SquaresPairs::leaf(const double* cell) const {
  const int n = static_cast<int>(cell[0]);
  if (n < d_.minnodesize) return kPenaltyRisk;
  return squares_of_sums(d_.ndep, cell + 1, cell + 1 + d_.ndep, n);
}

double SquaresPairs::child(int a, bool ma) {
  cell(a, ma, -1, false, side_.data());
  const int n = static_cast<int>(side_[0]);
  if (n < d_.minnodesize) return kPenaltyRisk;
  const double h = leaf(side_.data());
  if (n <= d_.minnodesize || squares_homogeneous(d_, h, n)) return h;
  double r = h;
  for (int b = 0; b < d_.p; ++b) {
    if (b == a || d_.low[b] == d_.high[b]) continue;
    cell(a, ma, b, true, part_.data());
    const int marked = static_cast<int>(part_[0]);
    // A predictor that varies in the data can still be constant within this child, which would
    // leave one side empty.
    if (marked == 0 || marked == n) continue;
    for (int c = 0; c < width_; ++c) other_[c] = side_[c] - part_[c];
    // The low value goes left.
    const bool marked_left = d_.marked_low[b];
    const double left = leaf(marked_left ? part_.data() : other_.data());
    const double right = leaf(marked_left ? other_.data() : part_.data());
    const double sum = left + right;
    if (sum < r) r = sum;
  }
  return r;
}

void SquaresPairs::hold_whole(const SquaresFrame& node) {
  count(node, whole_total_, whole_singles_, whole_pairs_);
  // Clearing both flags keeps sums counted under an earlier parent from being subtracted from this
  // one.
  counted_ = rest_ = false;
}

void SquaresPairs::next_is_rest() { rest_ = counted_; }

Outcome SquaresPairs::solve(const SquaresFrame& node, double h, double bound) {
  if (rest_) {  // whole minus the part counted last, exactly
    // The tables must still hold the sibling counted by the previous solve(); the differences
    // overwrite them in place.
    for (int c = 0; c < width_; ++c) total_[c] = whole_total_[c] - total_[c];
    for (std::size_t c = 0; c < singles_.size(); ++c) singles_[c] = whole_singles_[c] - singles_[c];
    for (std::size_t c = 0; c < pairs_.size(); ++c) pairs_[c] = whole_pairs_[c] - pairs_[c];
  } else {
    count(node, total_, singles_, pairs_);
  }
  // After a subtraction the tables hold no counted part, so next_is_rest() has no effect until
  // another node is counted.
  counted_ = !rest_;
  rest_ = false;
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
    const double first = child(a, marked_first);
    if (!(first < std::min(r, bound))) continue;
    const double second = child(a, !marked_first);
    const double sum = marked_first == marked_left ? first + second : second + first;
    // The strict comparison keeps the earliest predictor on a tie and rejects a split that merely
    // equals h.
    if (sum < r) r = sum, best.predictor = a, best.split = d_.low[a];
  }
  best.value = r;
  // Splits skipped above had a first child at or above min(r, bound), so when r ends at or above
  // bound, bound is a valid lower limit.
  if (!(r < bound)) {
    best.kind = Outcome::lower;
    best.value = bound;
    best.predictor = -1;
  }
  return best;
}

}  // namespace pruned
}  // namespace dulmet
