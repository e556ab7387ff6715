#include "counter_free/squares_data.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numeric>

#include "counter_free/context.h"
#include "counter_free/split_copies.h"
#include "search/state.h"

namespace dulmet {
namespace counter_free {
namespace {

// The exponent of the lowest set bit of a finite nonzero v.
int lowest_bit(double v) {
  int exponent = 0;
  const double fraction = std::frexp(std::fabs(v), &exponent);
  auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  int zeros = 0;
  while ((mantissa & 1u) == 0) mantissa >>= 1, ++zeros;
  return exponent - 53 + zeros;
}

// Every value of the column a whole multiple of one power of two 2^e, with
// (sum of |y| / 2^e)^2 below 2^53: every partial sum of values and squares,
// and the square of every sum, is then a whole multiple held exactly.
bool column_exact(const double* y, int n) {
  int e = 0;
  bool any = false;
  for (int o = 0; o < n; ++o) {
    if (!std::isfinite(y[o])) return false;
    if (y[o] == 0.0) continue;
    const int b = lowest_bit(y[o]);
    e = any ? std::min(e, b) : b;
    any = true;
  }
  if (!any) return true;
  if (2 * e < -1000) return false;  // squares would lose bits below the normal range
  const double limit = std::ldexp(1.0, 26);  // (2^26)^2 < 2^53
  double whole = 0.0;                        // sums of whole numbers below 2^53 are exact
  for (int o = 0; o < n; ++o) {
    whole += std::ldexp(std::fabs(y[o]), -e);
    if (!(whole < limit)) return false;
  }
  return true;
}

// The least gap between two different values of the column (infinite
// when it holds one value), and whether a set of copies of one value ever
// rounds below zero: such a set sums the same way in any order.
struct ColumnGaps {
  double gap = std::numeric_limits<double>::infinity();
  bool ties = false, copies_nonnegative = true;
};

ColumnGaps column_gaps(const double* y, int n) {
  std::vector<double> v(y, y + n);
  std::sort(v.begin(), v.end());
  ColumnGaps g;
  for (int t = 0; t < n;) {
    int end = t + 1;
    while (end < n && v[end] == v[t]) ++end;
    if (end < n) g.gap = std::min(g.gap, v[end] - v[t]);
    g.ties = g.ties || end - t > 1;
    double s = 0.0, q = 0.0;
    for (int m = 1; m <= end - t && g.copies_nonnegative; ++m) {
      s += v[t];
      q += v[t] * v[t];
      g.copies_nonnegative = !(q - (s * s) / static_cast<double>(m) < 0.0);
    }
    t = end;
  }
  return g;
}
}  // namespace

// With u = 2^-53, each column's sums of m objects in any order are off by
// at most (m - 1) u sum|y| and m u Q; the square of the sum over m, by
// (2(m - 1) u + 2u) Q (sum|y|^2 <= m Q); the two final roundings and the
// adding up of columns add a few u Q more: in all under (3m + 10 + 4 ndep)
// 2u Q, with Q the sum of every square of the data. Results below the
// normal range add at most 2^-1074 per operation.
void measure_rounding(SquaresData& d) {
  double squares = 0.0;
  bool exact = true, finite = true;
  for (int k = 0; k < d.ndep; ++k) {
    const double* y = d.response(k);
    for (int o = 0; o < d.n; ++o) {
      finite = finite && std::isfinite(y[o]);
      squares += y[o] * y[o];
    }
    exact = exact && column_exact(y, d.n);
  }
  d.exact = exact;
  const double terms = 3.0 * d.n + 10.0 + 4.0 * d.ndep;
  d.rounding = terms * std::ldexp(squares, -52) * (1.0 + 1e-6) + 1e-290;
  // s * s times fl(1 / m) rounds twice where s * s / m rounds once: each
  // of the 2 ndep such terms is off by at most 3.1 u Q (s * s / m <= 1.01 Q);
  // every term and partial sum of a split's risk lies within 4.1 Q, and each
  // of the 4 ndep + 1 additions of either way rounds by u of that; ten u Q
  // more cover the comparisons against it.
  d.reciprocal_margin =
      (6.2 * d.ndep + 2.0 * 4.1 * (4.0 * d.ndep + 1.0) + 10.0) * std::ldexp(squares, -53) *
          (1.0 + 1e-6) +
      1e-290;
  d.nonnegative = false;
  d.finite = finite && std::isfinite(d.rounding) && std::isfinite(d.reciprocal_margin);
  // A tree's leaves add up to no more rounding than the whole data's, and
  // its true risk is not negative.
  d.floor = -2.0 * d.rounding;
  if (!d.finite) return;
  if (exact) {
    // q and s exact: the square of the sum over the count never rounds past
    // q, and adding columns of such risks keeps them at zero or more.
    d.nonnegative = true;
    d.floor = 0.0;
    return;
  }
  // One object's risk is zero exactly, and so is any set's of copies of
  // one value that never rounds below zero (a column of such risks added to
  // a risk of zero or more stays so). A set with two different values in
  // column k costs in truth at least half the least gap squared: enough
  // when that beats the rounding in every column, or in one without ties.
  bool copies = true, every_gap = true;
  for (int k = 0; k < d.ndep; ++k) {
    const ColumnGaps g = column_gaps(d.response(k), d.n);
    const bool wide = 0.5 * g.gap * g.gap > 2.0 * d.rounding;
    if (wide && !g.ties) d.nonnegative = true;
    copies = copies && g.copies_nonnegative;
    every_gap = every_gap && wide;
  }
  d.nonnegative = d.nonnegative || (copies && every_gap);
  if (d.nonnegative) d.floor = 0.0;
}

namespace {
void fill_two_valued(SquaresData& d) {
  d.two_valued = true;
  d.low.assign(d.p, 0);
  d.high.assign(d.p, 0);
  d.marked_low.assign(d.p, 0);
  for (int q = 0; q < d.p && d.two_valued; ++q) {
    const int* col = d.column(q);
    d.low[q] = *std::min_element(col, col + d.n);
    d.high[q] = *std::max_element(col, col + d.n);
    int highs = 0;
    for (int o = 0; o < d.n; ++o) {
      if (col[o] != d.low[q] && col[o] != d.high[q]) d.two_valued = false;
      highs += col[o] == d.high[q];
    }
    d.marked_low[q] = 2 * highs > d.n;
  }
  if (!d.two_valued) return;
  // Copies are passed over: their pairs are never weighed.
  d.weighed.clear();
  for (int q = 0; q < d.p; ++q)
    if (d.low[q] != d.high[q] && !d.copy(q)) d.weighed.push_back(q);
  d.marked_start.assign(d.n + 1, 0);
  d.marked.clear();
  for (int o = 0; o < d.n; ++o) {
    for (std::size_t k = 0; k < d.weighed.size(); ++k) {
      const int q = d.weighed[k];
      const int mark = d.marked_low[q] ? d.low[q] : d.high[q];
      if (d.column(q)[o] == mark) d.marked.push_back(static_cast<int>(k));
    }
    d.marked_start[o + 1] = static_cast<int>(d.marked.size());
  }
}

}  // namespace

bool squares_serve() {
  return callback == 0 && measure == 0 && ndep >= 1 && ranges_serve();
}

void build_squares(SquaresData& d) {
  take_split_data(d);
  d.normmss = normmss;
  d.y.assign(yr, yr + static_cast<std::int64_t>(nobs) * ndep);
  measure_rounding(d);
  d.monotone = no_leaf_penalised(d.minnodesize) && !(d.normmss > 0.0);
  d.categories.assign(d.p, 0);
  for (int q = 0; q < d.p; ++q)
    if (categorical(q + 1)) d.categories[q] = ncatx[q], d.any_categorical = true;
  fill_value_orders(d.values, nobs, npred, d.order);
  mark_copies(d, d.categories);
  // A subset split is no threshold of two values.
  if (!d.any_categorical) fill_two_valued(d);
}

}  // namespace counter_free
}  // namespace dulmet
