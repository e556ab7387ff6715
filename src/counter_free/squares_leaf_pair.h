// Both children of one split of a node two split levels above the leaves,
// each solved as a parent of leaves, straight from the node's value orders
// and the split's side marks: no child copies its orders. The node's
// responses and values are laid out once in every predictor's order; one
// pass per predictor then screens the thresholds of both sides with a
// running head and a tail taken as the side's total less its head, within
// a proven margin; exact sums keep every bit. The splits that may still
// win are evaluated in the child's object order, and the first strictly
// best is kept, as the one-side sweep keeps it. One response column and no
// small-node penalty only.
#pragma once
#include <vector>

#include "counter_free/set_cache.h"
#include "counter_free/squares_data.h"
#include "counter_free/squares_frame.h"

namespace dulmet {
namespace counter_free {

class SquaresLeafPair {
 public:
  explicit SquaresLeafPair(const SquaresData& d);

  // Whether the data fit the kernel.
  static bool fits(const SquaresData& d) {
    return d.ndep == 1 && d.minnodesize <= 1 && !d.any_categorical;
  }

  // Lays out the node's responses and values in each predictor's order.
  void hold(const SquaresFrame& node);
  // Screens both sides of the split marked on the held node (node.left).
  void sweep(const SquaresFrame& node);
  // Side `side` (1: left) of the swept split: its optimum as a parent of
  // leaves, or a lower bound equal to `bound` when the optimum is not below it.
  Outcome solve(unsigned char side, double bound);

  // Bounds carried between the thresholds of one predictor's search: a
  // child only gains objects as its threshold moves away from an evaluated
  // one, so no predictor splits it better than it split the child there
  // (a rounding or two aside). Starts a search of `slots` thresholds.
  void start(int slots);
  // The next sweep is threshold `slot`, between the evaluated slots `a`
  // (whose left child is within this one's) and `b` (whose right child
  // is), with `left_high` and `right_high` the optima of the left child at
  // b and the right child at a (infinite where unknown): an upper bound of
  // this one's children.
  void place(int slot, int a, int b, double left_high, double right_high);

  // Test faults: the screening margin narrowed by `excess`.
  void plant(double excess) { planted_ = excess; }

 private:
  struct Candidate {
    int predictor, split;
    double low;  // a lower bound of the split's risk
  };
  struct Side {
    std::vector<int> list;  // ascending objects
    double h = 0.0;         // the one-pass leaf risk
    bool leaf = false;      // a leaf by the leaf rules
    double r = 0.0, cap = 0.0, first = 0.0;  // exact sums: the best so far
    int predictor = -1, split = 0;
    std::vector<Candidate> candidates;
  };
  // The risk of side `s` split at `split` of predictor q in its object
  // order; `first`: the risk of the child searched first.
  double exact_split(const Side& s, int q, int split, double& first) const;
  void scan_side(Side& s, int q, const double* y, const int* v, int size, double total_s,
                 double total_q, double margin, double& least) const;

  const SquaresData& d_;
  int n_ = 0;
  std::vector<int> orders_;    // p runs of n objects
  std::vector<double> y_;      // the responses in each predictor's order
  std::vector<int> values_;    // the values in each predictor's order
  std::vector<double> inverse_;
  double margin_ = 0.0;        // the screening margin, both sides together
  double slack_ = 0.0;         // one-pass against divided risks, 0 on exact sums
  double planted_ = 0.0;
  Side sides_[2];
  std::vector<double> side_y_[2];  // by side: its responses in one predictor's order
  std::vector<int> side_v_[2];     // and their values
  // By slot, side and predictor: a lower bound of the child's optimum
  // when split by that predictor or left a leaf; NaN where not swept.
  std::vector<double> lows_;
  int slots_ = 0, slot_ = -1, from_[2] = {-1, -1};
  double high_[2] = {0.0, 0.0};
};

}  // namespace counter_free
}  // namespace dulmet
