// The data of a sums-of-squares request as the counter-free depth search
// reads it: predictor columns and value orders, response columns, and what
// rounding allows the search to assume about the one-pass leaf risk.
#pragma once
#include <cstdint>
#include <vector>

#include "counter_free/split_data.h"
#include "splits/splits.h"

namespace dulmet {
namespace counter_free {

struct SquaresData : SplitData {
  double normmss = 0.0;
  std::vector<double> y;    // ndep columns of n responses
  // Every partial sum of responses and of their squares is exact, in any
  // order: a leaf risk from sums taken in another order has the same bits.
  bool exact = false;
  // No leaf risk of a set rounds below zero, so no tree risk does, and a
  // split's first child never costs more than the split.
  bool nonnegative = false;
  // Every square and sum is finite, so the bound below holds.
  bool finite = false;
  // No penalty and no homogeneity stop: an optimum only grows as objects
  // join the set (up to rounding).
  bool monotone = false;
  // Most the one-pass leaf risk of any set, or the same formula over sums
  // in any other order, differs from the set's true sum of squares.
  double rounding = 0.0;
  // No computed risk of a tree lies below this: 0, or a few roundings less.
  double floor = 0.0;
  // Most a two-leaf split's risk taken with reciprocals of the counts
  // (times 1 / m in place of over m) differs from the same risk divided.
  double reciprocal_margin = 0.0;

  // Two-valued data: every predictor takes at most two values, low[q] and
  // high[q]; each object lists the predictors where it holds the marked
  // value of the two (the rarer one: high unless marked_low[q]), in CSR form.
  // The marks are positions in `weighed`: the predictors that take both
  // values and copy no earlier one, ascending.
  bool two_valued = false;
  std::vector<int> low, high, marked_start, marked, weighed;
  std::vector<unsigned char> marked_low;

  // Unordered predictors: the category count of each, 0 for an ordered
  // one; a split of one is a subset index (codes 1..count - 1 may go left).
  std::vector<int> categories;
  bool any_categorical = false;

  const double* response(int k) const { return y.data() + static_cast<std::int64_t>(k) * n; }
  bool categorical(int q) const { return any_categorical && categories[q] > 0; }
  // Whether an object of `value` in predictor q goes left under `split`.
  bool goes_left(int q, int value, int split) const {
    return categorical(q) ? category_left(value, split) : value <= split;
  }
};

// Thrown when the best split of a node costs less than its first child
// alone, which can happen only when a child's risk rounds below zero: the
// order in which the literal search meets the splits then decides whether
// it takes that split, and the counter-mode search must answer.
struct OutOfOrderRisk {};

// True when the sums-of-squares search can serve the current driver call:
// measure 0, unordered predictors of at most 31 categories, ranges that
// never wrap. It serves it when
// the data built then are `finite` as well.
bool squares_serve();

// Fills the data from the search state of the current driver call.
void build_squares(SquaresData& d);

// The rounding facts of `d`'s responses (exact, nonnegative, finite,
// rounding, floor);
// apart for tests that build data by hand.
void measure_rounding(SquaresData& d);

}  // namespace counter_free
}  // namespace dulmet
