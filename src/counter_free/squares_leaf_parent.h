// The best split of a node whose children are leaves, for sums of squares.
// Each predictor's value order is swept once with running sums from both
// ends; every threshold is first screened with reciprocals of the counts
// in place of divisions, within a proven margin, and only those that may
// still win are divided out. The divided risks differ from the one-pass risks in the
// children's object order by at most twice the data's rounding bound, and
// are those risks bit for bit when the data's sums are exact. Splits whose
// bound cannot reach the best are passed over; the rest are evaluated in
// the children's object order, and the first strictly best is kept. That
// is the literal search's choice unless its first child alone costs more
// (OutOfOrderRisk is thrown then).
#pragma once
#include <cstddef>
#include <vector>

#include "counter_free/poll.h"
#include "counter_free/set_cache.h"
#include "counter_free/squares_data.h"
#include "counter_free/squares_frame.h"
#include "counter_free/squares_leaf.h"
#include "counter_free/squares_subsets.h"
#include "search/state.h"

namespace dulmet {
namespace counter_free {

class SquaresLeafParent {
 public:
  explicit SquaresLeafParent(const SquaresData& d);

  // The node (not a leaf, of leaf risk h): its optimum exactly, or a lower
  // bound equal to `bound` when the optimum is not below it.
  Outcome solve(const SquaresFrame& node, double h, double bound);

  // Test faults: the screening margin narrowed by `excess`, so thresholds
  // that could still win are passed over; the nodes solved under it.
  void plant(double excess) {
    margin_ = d_.reciprocal_margin - excess;
    planted_ = excess != 0.0;
  }
  long applied() const { return applied_; }
  // The walk over an unordered predictor's subsets, which may be long,
  // ends when `poll` says stop.
  void watch(Poll* poll) { poll_ = poll; }

 private:
  struct Candidate {
    int predictor, cut;
    double low;  // a lower bound of the split's risk
  };
  // Sums of the objects from t on in predictor q's order, added from the
  // last, at row t of tail_s_ and tail_q_.
  void sweep_tails(const SquaresFrame& node, int q);
  // The leaf risk of m objects of column sums s and squares q.
  double side_risk(int m, const double* s, const double* q) const {
    return penalised(d_.minnodesize, m) ? kPenaltyRisk : squares_of_sums(d_.ndep, s, q, m);
  }
  // The same with s * s times 1 / m: within the data's reciprocal margin
  // of side_risk once both sides are added, and free of divisions.
  double side_screen(int m, const double* s, const double* q) const {
    if (penalised(d_.minnodesize, m)) return kPenaltyRisk;
    double a = 0.0;
    for (int k = 0; k < d_.ndep; ++k) a = (a + q[k]) - (s[k] * s[k]) * inverse_[m];
    return a;
  }
  // Predictor q's thresholds at the node, in ascending order: the first
  // strictly best into r and `best` (exact sums), or the splits that may
  // reach the least upper bound `cap` into candidates_.
  void scan(const SquaresFrame& node, int q, double slack, double bound, double& r, double& cap,
            Outcome& best, double& first);
  void scan_one_column(const SquaresFrame& node, int q, double slack, double bound, double& r,
                       double& cap, Outcome& best, double& first);
  // scan() for an unordered predictor: its subsets in index order, each
  // risk from the categories' sums (the one-pass risk itself when the sums
  // are exact); candidates_ hold subset indices as cuts.
  void scan_subsets(const SquaresFrame& node, int q, double slack, double bound, double& r,
                    double& cap, Outcome& best, double& first);
  // The split's risk in the children's object order; `first` receives the
  // risk of the child searched first (the right one on equal counts).
  double exact_split(const SquaresFrame& node, int q, int split, double& first);

  const SquaresData& d_;
  std::vector<double> head_s_, head_q_;    // ndep running sums
  std::vector<double> tail_s_, tail_q_;    // (n + 1) x ndep running sums
  std::vector<double> inverse_;            // by count m >= 1: 1 / m
  double margin_;                          // the screening margin
  bool planted_ = false;
  long applied_ = 0;
  std::vector<Candidate> candidates_;
  std::vector<int> lefts_, rights_;
  SquaresSubsets subsets_;
  Poll* poll_ = nullptr;
};

}  // namespace counter_free
}  // namespace dulmet
