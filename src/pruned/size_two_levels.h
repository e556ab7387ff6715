// Subtrees of two split levels on two-valued data, for the size-limited
// tree search: every leaf budget (2, 3 and 4 leaves) of a node at once,
// from class counts of the node's objects by predictor and by pair of
// predictors (bit sets and popcount), without building any child.
#pragma once
#include <cstdint>
#include <vector>

#include "depth/binary_rows.h"
#include "search/scratch.h"

namespace dulmet {
namespace pruned {

// The result of one leaf budget: risk and tree record (at most 7 slots).
struct TwoLevelResult {
  double risk = 0.0;
  int nodecount = 1;
  double slots[7 * 5];
};

class TwoLevelSolver {
 public:
  explicit TwoLevelSolver(const BinaryRows& rows);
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
  const BinaryRows& rows_;
  int K_;
  // Each object's predictors at their upper value, objects in order
  // (object o's run starts at high_start_[o - 1]).
  std::vector<int> high_start_, high_;
};

}  // namespace pruned
}  // namespace dulmet
