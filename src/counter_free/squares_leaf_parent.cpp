/*
 * Finds the least risk of a node that is either left a leaf or split once into two leaves. solve
 * starts from the leaf risk h and scans the predictors that vary in the node, pricing each
 * threshold from a running head and stored tail sums. With exact sums a scan settles the winner
 * itself. Otherwise sums depend on the order of adding, so scans only collect candidates with
 * proven lower bounds, and solve re-prices the survivors in object order. Tails, heads and
 * candidates are members overwritten by each call, so an instance works on one node at a time.
 */
#include "counter_free/squares_leaf_parent.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "counter_free/squares_leaf.h"
#include "search/state.h"

namespace dulmet {
namespace counter_free {

SquaresLeafParent::SquaresLeafParent(const SquaresData& d)
    : d_(d), margin_(d.reciprocal_margin), subsets_(d) {
  // One row more than the objects: row t holds the sums of the objects from position t on, and row
  // n is the empty tail.
  const std::size_t cells = (static_cast<std::size_t>(d.n) + 1) * d.ndep;
  head_s_.resize(d.ndep);
  head_q_.resize(d.ndep);
  tail_s_.resize(cells);
  tail_q_.resize(cells);
  // Cell 0 stays 0.0 and is never a divisor's reciprocal, since both sides of a threshold hold at
  // least one object.
  inverse_.assign(static_cast<std::size_t>(d.n) + 1, 0.0);
  for (int m = 1; m <= d.n; ++m) inverse_[m] = 1.0 / static_cast<double>(m);
  lefts_.reserve(d.n);
  rights_.reserve(d.n);
}

// Adds from the last object backwards, so one pass per column gives the tail of each threshold.
// Rows are K wide, which makes the index plain t when there is one column.
void SquaresLeafParent::sweep_tails(const SquaresFrame& node, int q) {
  const int* s = node.sorted(q);
  const int K = d_.ndep, n = node.n;
  for (int k = 0; k < K; ++k) {
    const double* y = d_.response(k);
    double a = 0.0, b = 0.0;
    tail_s_[static_cast<std::size_t>(n) * K + k] = tail_q_[static_cast<std::size_t>(n) * K + k] = 0.0;
    for (int t = n - 1; t >= 0; --t) {
      const double v = y[s[t]];
      a += v;
      b += v * v;
      tail_s_[static_cast<std::size_t>(t) * K + k] = a;
      tail_q_[static_cast<std::size_t>(t) * K + k] = b;
    }
  }
}

void SquaresLeafParent::scan(const SquaresFrame& node, int q, double slack, double bound,
                             double& r, double& cap, Outcome& best, double& first) {
  const int* s = node.sorted(q);
  const int* col = d_.column(q);
  const int K = d_.ndep, n = node.n;
  const double margin = margin_;
  sweep_tails(node, q);
  if (K == 1 && no_leaf_penalised(d_.minnodesize)) {
    scan_one_column(node, q, slack, bound, r, cap, best, first);
    return;
  }
  std::fill(head_s_.begin(), head_s_.end(), 0.0);
  std::fill(head_q_.begin(), head_q_.end(), 0.0);
  for (int t = 1; t < n; ++t) {
    for (int k = 0; k < K; ++k) {  // the first t objects, added in order
      const double v = d_.response(k)[s[t - 1]];
      head_s_[k] += v;
      head_q_[k] += v * v;
    }
    // A threshold cannot part equal values. The test comes after the heads are updated, since they
    // must take in the object either way.
    if (col[s[t]] == col[s[t - 1]]) continue;
    const double* ts = &tail_s_[static_cast<std::size_t>(t) * K];
    const double* tq = &tail_q_[static_cast<std::size_t>(t) * K];
    const double screen = side_screen(t, head_s_.data(), head_q_.data()) + side_screen(n - t, ts, tq);
    if (slack == 0.0) {  // the divided risks themselves, where they may win
      // The screen multiplies by reciprocals; the divisions are done only where it comes within
      // the margin of winning.
      if (!(screen - margin < r)) continue;
      const double left = side_risk(t, head_s_.data(), head_q_.data());
      const double right = side_risk(n - t, ts, tq);
      const double sum = left + right;
      if (sum < r) {
        r = sum, best.predictor = q, best.split = col[s[t - 1]];
        // Keeps the smaller child's risk, the right one on a tie, for the check at the end of
        // solve.
        first = n - t <= t ? right : left;
      }
      continue;
    }
    const bool lp = penalised(d_.minnodesize, t), rp = penalised(d_.minnodesize, n - t);
    const double reach = (lp ? 0.0 : slack) + (rp ? 0.0 : slack) + margin;
    const double low = screen - reach, high = screen + reach;
    if (high < cap) cap = high;
    // A low equal to cap must stay, as that split may still be the best. Cap can fall later, so
    // solve tests it again.
    if (low <= cap && low < bound) candidates_.push_back({q, t, low});
  }
}

// scan() for one response column and no small-node penalty: the same
// values, with the sums held in registers.
void SquaresLeafParent::scan_one_column(const SquaresFrame& node, int q, double slack,
                                        double bound, double& r, double& cap, Outcome& best,
                                        double& first) {
  const int* s = node.sorted(q);
  const int* col = d_.column(q);
  const double* y = d_.response(0);
  const double* inverse = inverse_.data();
  const int n = node.n;
  const double margin = margin_, reach = 2.0 * slack + margin;
  double hs = 0.0, hq = 0.0;
  int previous = col[s[0]];
  for (int t = 1; t < n; ++t) {
    const double v = y[s[t - 1]];
    hs += v;
    hq += v * v;
    const int value = col[s[t]];
    if (value == previous) continue;
    previous = value;
    const double ts = tail_s_[t], tq = tail_q_[t];
    const double screen = (hq - (hs * hs) * inverse[t]) + (tq - (ts * ts) * inverse[n - t]);
    if (slack == 0.0) {
      if (!(screen - margin < r)) continue;
      // For values 1, 1, 2 with responses 1, 3, 5, the threshold at t = 2 gives left 10 - 16/2 = 2
      // and right 25 - 25/1 = 0, so sum 2 with split value 1.
      const double left = (0.0 + hq) - (hs * hs) / static_cast<double>(t);
      const double right = (0.0 + tq) - (ts * ts) / static_cast<double>(n - t);
      const double sum = left + right;
      if (sum < r) {
        r = sum, best.predictor = q, best.split = col[s[t - 1]];
        first = n - t <= t ? right : left;
      }
      continue;
    }
    const double low = screen - reach, high = screen + reach;
    if (high < cap) cap = high;
    if (low <= cap && low < bound) candidates_.push_back({q, t, low});
  }
}

// Both lists inherit the ascending order of node.list, so the sums round as a leaf's own risk
// does.
double SquaresLeafParent::exact_split(const SquaresFrame& node, int q, int split,
                                      double& first) {
  const int* col = d_.column(q);
  lefts_.clear();
  rights_.clear();
  for (int t = 0; t < node.n; ++t) {
    const int o = node.list[t];
    (d_.goes_left(q, col[o], split) ? lefts_ : rights_).push_back(o);
  }
  const double left = squares_leaf(d_, lefts_.data(), static_cast<int>(lefts_.size()));
  const double right = squares_leaf(d_, rights_.data(), static_cast<int>(rights_.size()));
  first = rights_.size() <= lefts_.size() ? right : left;
  return left + right;
}

Outcome SquaresLeafParent::solve(const SquaresFrame& node, double h, double bound) {
  Outcome best;
  best.kind = Outcome::exact;
  best.levels = 1;
  double r = h, first = 0.0;
  const double slack = d_.exact ? 0.0 : 2.0 * d_.rounding;
  double cap = h;  // the least upper bound of a split's risk seen, or h
  candidates_.clear();
  applied_ += planted_;
  const int n = node.n;
  for (int q = 0; q < d_.p; ++q) {
    if (d_.copy(q)) continue;
    const int* s = node.sorted(q);
    const int* col = d_.column(q);
    if (col[s[0]] == col[s[n - 1]]) continue;
    if (d_.categorical(q))
      scan_subsets(node, q, slack, bound, r, cap, best, first);
    else
      scan(node, q, slack, bound, r, cap, best, first);
  }
  // Only a split that can reach the least upper bound can be the first best.
  for (const Candidate& c : candidates_) {
    // Intervals [9, 11] and [6, 8] leave cap at 8, so the first is dropped unpriced. Candidates
    // stand in scan order, and the strict comparison below keeps the earliest of equal risks.
    if (!(c.low <= cap) || !(c.low < r)) continue;
    const int split = d_.categorical(c.predictor)
                          ? c.cut
                          : d_.column(c.predictor)[node.sorted(c.predictor)[c.cut - 1]];
    double f = 0.0;
    const double sum = exact_split(node, c.predictor, split, f);
    if (sum < r) r = sum, best.predictor = c.predictor, best.split = split, first = f;
  }
  // Rounded addition is monotone, so a child can exceed the sum only when the other child's risk
  // is negative.
  if (best.predictor >= 0 && first > r) throw OutOfOrderRisk{};
  best.value = r;
  // Candidates at or above bound were dropped, so r may not be the optimum here, but nothing lies
  // below bound. Exact sums drop nothing on bound and keep their value.
  if (!(r < bound) && slack != 0.0)
    best.only_bound(bound);
  return best;
}

}  // namespace counter_free
}  // namespace dulmet
