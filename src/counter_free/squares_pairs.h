// Nodes two split levels above the leaves on two-valued data whose sums
// are exact: the count, sums and sums of squares of the node's objects at
// the marked value of every predictor and of every pair of predictors give
// every cell of every two-level tree by difference, each leaf risk bit for
// bit what the one-pass sum in object order gives. Sums of such values are
// exact in any order, so a node's sums are those of the node counted
// before, with the objects that differ added or taken away, when they are
// fewer: the sides of neighbouring splits differ by a few objects. Every tree is then
// weighed in enumeration order and the first strictly best kept.
#pragma once
#include <vector>

#include "counter_free/set_cache.h"
#include "counter_free/squares_data.h"
#include "counter_free/squares_frame.h"

namespace dulmet {
namespace counter_free {

class SquaresPairs {
 public:
  explicit SquaresPairs(const SquaresData& d);
  // The node (not a leaf, of leaf risk h): its optimum within two levels,
  // or a lower bound equal to `bound` when the optimum is not below it.
  Outcome solve(const SquaresFrame& node, double h, double bound);

  // Sums of `node` kept as a whole whose parts are solved next.
  void hold_whole(const SquaresFrame& node);
  // The next node solved is the rest of the held whole after the node
  // solved last, when solve() has counted one since the whole was held.
  void next_is_rest();
  // Forgets what was counted and what comes next: a new pair of parts.
  void start_parts() { counted_ = rest_ = false; }
  // Test faults: the screening margin narrowed by `excess`; only pairs
  // weighed one at a time are screened, so they serve then.
  void plant(double excess) {
    margin_ = d_.reciprocal_margin - excess;
    if (excess != 0.0) wide_ = false;
  }

 private:
  // A cell: count, then ndep sums, then ndep sums of squares.
  const double* single(int q) const { return singles_->data() + static_cast<std::size_t>(q) * width_; }
  const double* pair(int a, int b) const;
  void count(const SquaresFrame& node, std::vector<double>& total, std::vector<double>& singles,
             std::vector<double>& pairs) const;
  // Brings the counted set and its sums to the node's objects: by the
  // objects that differ when they are fewer than the node's, else afresh.
  void recount(const SquaresFrame& node);
  double leaf(const double* cell) const;
  // best_[2 q + m]: the best risk of the node's side m of weighed
  // predictor q (1: its marked value) as a leaf parent.
  void children();
  template <int W>
  void best_splits();
  void one_column_pairs();
  void wide_pairs();
  void find_varying();
  void rest_pairs();
  // Adds (sign 1) or takes away (sign -1) the cells of the objects of list.
  template <int W>
  void add_cells(const int* list, int n, double sign, std::vector<double>& total,
                 std::vector<double>& singles, std::vector<double>& pairs) const;
  void add_objects(const int* list, int n, double sign, std::vector<double>& total,
                   std::vector<double>& singles, std::vector<double>& pairs) const;

  // One response column: count, sum, sum of squares, a width the loops are
  // compiled for.
  static constexpr int kOneColumn = 3, kMaxFixedWidth = 3;

  const SquaresData& d_;
  int width_;
  int p_;  // the predictors weighed (d.weighed); tables and sides are by position there
  // The sums solve() reads: those of the counted set, or of the rest.
  const std::vector<double>* total_;
  const std::vector<double>* singles_;
  const std::vector<double>* pairs_;  // p x p, a < b used
  // The counted set (its objects, a mark per object) and its sums, kept
  // from node to node; the rest's sums; the held whole's.
  std::vector<int> counted_list_;
  std::vector<unsigned char> counted_mark_, node_mark_;
  std::vector<int> moved_;
  std::vector<double> counted_total_, counted_singles_, counted_pairs_;
  std::vector<double> rest_total_, rest_singles_, rest_pairs_;
  std::vector<double> whole_total_, whole_singles_, whole_pairs_;
  bool counted_ = false, rest_ = false;  // solve() counted since hold_whole; the next is the rest
  std::vector<double> side_, part_, other_, rest_cell_;
  bool wide_ = false;  // the pairs four at a time (squares_pairs_wide.h)
  std::vector<double> side_best_[2];          // by varying position, for the wide pairs
  std::vector<unsigned char> side_open_[2];
  std::vector<double> best_;
  std::vector<unsigned char> open_;  // by side as best_: the side may split
  std::vector<int> varying_;         // the predictors that take both values at the node
  std::vector<double> inverse_;      // by count m >= 1: 1 / m
  double margin_;                    // the screening margin of a pair of leaves
};

}  // namespace counter_free
}  // namespace dulmet
