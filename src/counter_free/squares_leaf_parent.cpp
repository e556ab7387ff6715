#include "counter_free/squares_leaf_parent.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "counter_free/squares_leaf.h"
#include "search/state.h"

namespace dulmet {
namespace counter_free {

SquaresLeafParent::SquaresLeafParent(const SquaresData& d) : d_(d) {
  const std::size_t cells = (static_cast<std::size_t>(d.n) + 1) * d.ndep;
  head_s_.resize(cells);
  head_q_.resize(cells);
  tail_s_.resize(cells);
  tail_q_.resize(cells);
  lefts_.reserve(d.n);
  rights_.reserve(d.n);
}

// Sums of the first t objects of predictor q's order at row t of head_, and
// of the objects from t on, added from the last, at row t of tail_.
void SquaresLeafParent::sweep_sums(const SquaresFrame& node, int q) {
  const int* s = node.sorted(q);
  const int K = d_.ndep, n = node.n;
  for (int k = 0; k < K; ++k) {
    head_s_[k] = head_q_[k] = 0.0;
    tail_s_[static_cast<std::size_t>(n) * K + k] = tail_q_[static_cast<std::size_t>(n) * K + k] = 0.0;
  }
  for (int k = 0; k < K; ++k) {
    const double* y = d_.response(k);
    double a = 0.0, b = 0.0;
    for (int t = 0; t < n; ++t) {
      const double v = y[s[t]];
      a += v;
      b += v * v;
      head_s_[static_cast<std::size_t>(t + 1) * K + k] = a;
      head_q_[static_cast<std::size_t>(t + 1) * K + k] = b;
    }
    a = b = 0.0;
    for (int t = n - 1; t >= 0; --t) {
      const double v = y[s[t]];
      a += v;
      b += v * v;
      tail_s_[static_cast<std::size_t>(t) * K + k] = a;
      tail_q_[static_cast<std::size_t>(t) * K + k] = b;
    }
  }
}

double SquaresLeafParent::exact_split(const SquaresFrame& node, int q, int split,
                                      double& first) {
  const int* col = d_.column(q);
  lefts_.clear();
  rights_.clear();
  for (int t = 0; t < node.n; ++t) {
    const int o = node.list[t];
    (col[o] <= split ? lefts_ : rights_).push_back(o);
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
  const int n = node.n;
  for (int q = 0; q < d_.p; ++q) {
    const int* s = node.sorted(q);
    const int* col = d_.column(q);
    if (col[s[0]] == col[s[n - 1]]) continue;
    sweep_sums(node, q);
    for (int t = 1; t < n; ++t) {
      if (col[s[t]] == col[s[t - 1]]) continue;
      const double left = left_risk(t), right = right_risk(t, n);
      if (slack == 0.0) {  // the risks themselves
        const double sum = left + right;
        if (sum < r) {
          r = sum, best.predictor = q, best.split = col[s[t - 1]];
          first = n - t <= t ? right : left;
        }
        continue;
      }
      const bool lp = t < d_.minnodesize, rp = n - t < d_.minnodesize;
      const double low = (lp ? left : left - slack) + (rp ? right : right - slack);
      const double high = (lp ? left : left + slack) + (rp ? right : right + slack);
      if (high < cap) cap = high;
      if (low <= cap && low < bound) candidates_.push_back({q, t, low});
    }
  }
  // Only a split that can reach the least upper bound can be the first best.
  for (const Candidate& c : candidates_) {
    if (!(c.low <= cap) || !(c.low < r)) continue;
    const int split = d_.column(c.predictor)[node.sorted(c.predictor)[c.cut - 1]];
    double f = 0.0;
    const double sum = exact_split(node, c.predictor, split, f);
    if (sum < r) r = sum, best.predictor = c.predictor, best.split = split, first = f;
  }
  if (best.predictor >= 0 && first > r) throw OutOfOrderRisk{};
  best.value = r;
  if (!(r < bound) && slack != 0.0) {
    best.kind = Outcome::lower;
    best.value = bound;
    best.predictor = -1;
  }
  return best;
}

}  // namespace counter_free
}  // namespace dulmet
