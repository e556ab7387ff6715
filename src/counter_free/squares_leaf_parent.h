// The best split of a node whose children are leaves, for sums of squares.
// Each predictor's value order is swept once with running sums from both
// ends; the risks these give differ from the one-pass risks in the
// children's object order by at most twice the data's rounding bound, and
// are those risks bit for bit when the data's sums are exact. Splits whose
// bound cannot reach the best are passed over; the rest are evaluated in
// the children's object order, and the first strictly best is kept. That
// is the literal search's choice unless its first child alone costs more
// (OutOfOrderRisk is thrown then).
#pragma once
#include <cstddef>
#include <vector>

#include "counter_free/set_cache.h"
#include "counter_free/squares_data.h"
#include "counter_free/squares_frame.h"
#include "counter_free/squares_leaf.h"
#include "search/state.h"

namespace dulmet {
namespace counter_free {

class SquaresLeafParent {
 public:
  explicit SquaresLeafParent(const SquaresData& d);

  // The node (not a leaf, of leaf risk h): its optimum exactly, or a lower
  // bound equal to `bound` when the optimum is not below it.
  Outcome solve(const SquaresFrame& node, double h, double bound);

 private:
  struct Candidate {
    int predictor, cut;
    double low;  // a lower bound of the split's risk
  };
  void sweep_sums(const SquaresFrame& node, int q);
  // The leaf risks of the first t and of the last n - t objects swept.
  double left_risk(int t) const {
    if (t < d_.minnodesize) return kPenaltyRisk;
    const std::size_t at = static_cast<std::size_t>(t) * d_.ndep;
    return squares_of_sums(d_.ndep, &head_s_[at], &head_q_[at], t);
  }
  double right_risk(int t, int n) const {
    if (n - t < d_.minnodesize) return kPenaltyRisk;
    const std::size_t at = static_cast<std::size_t>(t) * d_.ndep;
    return squares_of_sums(d_.ndep, &tail_s_[at], &tail_q_[at], n - t);
  }
  // The split's risk in the children's object order; `first` receives the
  // risk of the child searched first (the right one on equal counts).
  double exact_split(const SquaresFrame& node, int q, int split, double& first);

  const SquaresData& d_;
  std::vector<double> head_s_, head_q_, tail_s_, tail_q_;  // (n + 1) x ndep running sums
  std::vector<Candidate> candidates_;
  std::vector<int> lefts_, rights_;
};

}  // namespace counter_free
}  // namespace dulmet
