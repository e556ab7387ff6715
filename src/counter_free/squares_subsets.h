// The subset splits of one unordered predictor at a node of the
// sums-of-squares search, walked in enumeration order (subset index
// ascending): each category's response sums taken once in object order,
// and each side's sums added from them category by category. Deciding the
// highest present category first, right before left, visits the indices in
// ascending order; a category absent from the node keeps its bit clear,
// since a later index with it set splits the node alike and can never be
// strictly better.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "counter_free/context.h"
#include "counter_free/squares_data.h"
#include "counter_free/squares_frame.h"

namespace dulmet {
namespace counter_free {

// The sums of one side of a subset split: ndep column sums of responses and
// of their squares, and the count.
struct SideSums {
  const double* s;
  const double* q;
  int m;
};

class SquaresSubsets {
 public:
  explicit SquaresSubsets(const SquaresData& d);

  // Takes the categories of predictor q at `node`.
  void gather(const SquaresFrame& node, int q);

  // visit(index, left, right) for every subset that splits the node, in
  // ascending index order; a false return ends the walk. pass(low, decided)
  // passes over every subset of a branch whose computed lower bound is
  // `low` with the `decided` highest categories decided.
  template <class Visit>
  void run(Visit&& visit) {
    run(visit, [](double, int) { return false; });
  }
  template <class Visit, class Pass>
  void run(Visit&& visit, Pass&& pass) {
    const int K = d_.ndep;
    std::fill(left_s_.begin(), left_s_.begin() + K, 0.0);
    std::fill(left_q_.begin(), left_q_.begin() + K, 0.0);
    // Slot 0's objects, sent left by no subset, start on the right.
    for (int k = 0; k < K; ++k) right_s_[k] = sum_s_[k], right_q_[k] = sum_q_[k];
    walk(0, 0, 0, visit, pass);
  }

  // Lower bounds of a branch need the within-category risks: `with` them.
  void bound_branches(bool with) { bounded_ = with; }
  // The categories present that can go left.
  int present() const { return static_cast<int>(slots_.size()); }
  // One response column: the least risk of the splits that send a prefix of
  // the categories ordered by mean left (slot 0 right), from category sums;
  // infinity when none splits the node.
  double least_prefix();

 private:
  // Each side's risk so far plus the within-category risks of the
  // categories left to decide: a lower bound in real arithmetic, as a
  // set's risk is at least the sum of its parts' risks.
  double lower(int decided, int nl) const;

  template <class Visit, class Pass>
  bool walk(int decided, std::uint32_t index, int nl, Visit& visit, Pass& pass) {
    const int K = d_.ndep;
    const double* ls = &left_s_[decided * K];
    const double* lq = &left_q_[decided * K];
    const double* rs = &right_s_[decided * K];
    const double* rq = &right_q_[decided * K];
    if (bounded_ && decided > 0 && pass(lower(decided, nl), decided)) return true;
    if (decided == static_cast<int>(slots_.size())) {
      if (nl == 0 || nl == n_) return true;
      return visit(index, SideSums{ls, lq, nl}, SideSums{rs, rq, n_ - nl});
    }
    const int slot = slots_[decided];
    const double* cs = &sum_s_[slot * K];
    const double* cq = &sum_q_[slot * K];
    double* nls = &left_s_[(decided + 1) * K];
    double* nlq = &left_q_[(decided + 1) * K];
    double* nrs = &right_s_[(decided + 1) * K];
    double* nrq = &right_q_[(decided + 1) * K];
    // Each side's sums are added afresh: never a difference of sums, so a
    // side's sums are those of its objects in some order.
    for (int k = 0; k < K; ++k) nls[k] = ls[k], nlq[k] = lq[k], nrs[k] = rs[k] + cs[k], nrq[k] = rq[k] + cq[k];
    if (!walk(decided + 1, index, nl, visit, pass)) return false;
    for (int k = 0; k < K; ++k) nls[k] = ls[k] + cs[k], nlq[k] = lq[k] + cq[k], nrs[k] = rs[k], nrq[k] = rq[k];
    return walk(decided + 1, index | (std::uint32_t{1} << (slot - 1)), nl + counts_[slot], visit,
                pass);
  }

  const SquaresData& d_;
  int n_ = 0;
  std::vector<int> slots_;          // present categories that can go left, highest first
  std::vector<int> counts_;         // by slot: objects (slot 0: those never sent left)
  std::vector<double> sum_s_, sum_q_;  // by slot and column, in object order
  // By decided categories and column: the sides' sums so far (slot 0's
  // objects start on the right).
  std::vector<double> left_s_, left_q_, right_s_, right_q_;
  bool bounded_ = false;
  std::vector<double> rest_;  // by position: within-category risks from there on
  std::vector<int> by_mean_;  // scratch of least_prefix
};

}  // namespace counter_free
}  // namespace dulmet
