// Subtrees of two split levels on two-valued data, for the size-limited
// tree search: every leaf budget (2, 3 and 4 leaves) of a node at once,
// from class counts of the node's objects by predictor and by pair of
// predictors (bit sets and popcount), without building any child. Sums of
// squares whose every partial sum is exact count the response's distinct
// values as classes: a set's sums are then those counts weighed by the
// values, the same numbers in any order.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "counter_mode/binary_rows.h"
#include "search/scratch.h"

namespace dulmet {
namespace counter_free {

// The result of one leaf budget: risk and tree record (at most 7 slots).
struct TwoLevelResult {
  double risk = 0.0;
  int nodecount = 1;
  double slots[7 * 5];
};

class TwoLevelSolver {
 public:
  // Classification on the rows' classes.
  explicit TwoLevelSolver(const BinaryRows& rows);
  // Sums of squares of the current request, null unless it qualifies: one
  // response column of exact sums with few distinct values, every
  // predictor ordered with at most two values.
  static std::unique_ptr<TwoLevelSolver> for_squares();
  // The pair counts of a node (classes x predictors^2 ints) fit the scratch
  // this solver may take.
  static bool affordable(int classes);

  // A node two levels above the last, not the root, with more than
  // minnodesize objects: out[0..2] receive budgets 2, 3 and 4 (and more),
  // as the literal single-size search finds them, or with every_size as
  // the all-sizes search does (leaf risks must then be non-negative).
  // With two_leaves_only, out[0] alone, without any pair count.
  void solve(Frame& frame, int n, const int* list, TwoLevelResult out[3], bool every_size = false,
             bool two_leaves_only = false) const;

 private:
  TwoLevelSolver() = default;
  // The runs of predictors at their upper value, from lower_ and upper_.
  void mark_upper_values();

  int K_ = 0;
  std::vector<int> lower_, upper_;  // each predictor's two values
  std::vector<int> class_of_;       // object o's class, 0 to K - 1, at o - 1
  std::vector<double> values_;      // sums of squares: the response value of each class
  // Each object's predictors at their upper value, objects in order
  // (object o's run starts at high_start_[o - 1]).
  std::vector<int> high_start_, high_;
};

}  // namespace counter_free
}  // namespace dulmet
