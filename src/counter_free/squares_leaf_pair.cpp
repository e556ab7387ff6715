#include "counter_free/squares_leaf_pair.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "counter_free/squares_leaf.h"
#include "search/state.h"

namespace dulmet {
namespace counter_free {
namespace {
constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();

// How far a side's risk divided out of a tail taken as total less head
// can lie from its true sum of squares. With u = 2^-53, a column's sums of
// at most N objects in any order are off by (N - 1) u A (A: the column's
// sum of |y|, at most sqrt(N Q)) and (N - 1) u Q; a total less a head by
// E = (2N + 2) u A and (2N + 2) u Q. Squaring the tail's sum s (|s| at
// most sqrt(M Q) over M objects) and dividing by M adds at most
// (2 |s| E + E^2) / M <= 2 E sqrt(Q) + E^2, and the three operations of
// the formula and the adding up of columns a few u Q more.
double tail_error(const SquaresData& d) {
  double squares = 0.0;
  for (int k = 0; k < d.ndep; ++k) {
    const double* y = d.response(k);
    for (int o = 0; o < d.n; ++o) squares += y[o] * y[o];
  }
  const double n = d.n, u = std::ldexp(1.0, -53);
  const double e = 2.0 * n + 2.0;
  const double factor = e + 2.0 * e * std::sqrt(n) + e * e * u * n + 6.0 + d.ndep;
  return factor * u * squares * (1.0 + 1e-6) + 1e-290;
}

Outcome exact_outcome(double value) {
  Outcome o;
  o.kind = Outcome::exact;
  o.value = value;
  return o;
}
}  // namespace

SquaresLeafPair::SquaresLeafPair(const SquaresData& d) : d_(d) {
  inverse_.assign(static_cast<std::size_t>(d.n) + 1, 0.0);
  for (int m = 1; m <= d.n; ++m) inverse_[m] = 1.0 / static_cast<double>(m);
  slack_ = d.exact ? 0.0 : 2.0 * d.rounding;
  // Exact sums: the divided risks are the one-pass risks, and only the
  // reciprocals need a margin. Else the head side's divided risk is within
  // slack of the one-pass one, the tail side's within a rounding and the
  // tail error of it.
  margin_ = d.exact ? d.reciprocal_margin
                    : 2.0 * slack_ + tail_error(d) + d.reciprocal_margin;
  for (Side& s : sides_) s.list.reserve(d.n);
  for (int m = 0; m < 2; ++m) {
    side_y_[m].resize(static_cast<std::size_t>(d.n) + 1);  // one past: written, not kept
    side_v_[m].resize(static_cast<std::size_t>(d.n) + 1);
  }
}

void SquaresLeafPair::hold(const SquaresFrame& node) {
  n_ = node.n;
  slot_ = -1;
  slots_ = 0;
  const std::size_t cells = static_cast<std::size_t>(d_.p) * n_;
  if (orders_.size() < cells) {
    orders_.resize(cells);
    y_.resize(cells);
    values_.resize(cells);
  }
  const double* y = d_.response(0);
  for (int q = 0; q < d_.p; ++q) {
    const int* s = node.sorted(q);
    const int* col = d_.column(q);
    const std::size_t at = static_cast<std::size_t>(q) * n_;
    for (int j = 0; j < n_; ++j) {
      const int o = s[j];
      orders_[at + j] = o;
      y_[at + j] = y[o];
      values_[at + j] = col[o];
    }
  }
}

void SquaresLeafPair::start(int slots) {
  slots_ = slots;
  slot_ = -1;
  lows_.assign(static_cast<std::size_t>(slots) * 2 * d_.p, kUnknown);
}

void SquaresLeafPair::place(int slot, int a, int b, double left_high, double right_high) {
  slot_ = slot;
  from_[1] = a;  // the left child at a is within this one's
  from_[0] = b;
  high_[1] = left_high;
  high_[0] = right_high;
}

void SquaresLeafPair::sweep(const SquaresFrame& node) {
  const unsigned char* mark = node.left.data();
  const double* y = d_.response(0);
  double total_s[2] = {0.0, 0.0}, total_q[2] = {0.0, 0.0};
  int size[2] = {0, 0};
  bool open[2];
  for (int m = 0; m < 2; ++m) sides_[m].list.clear();
  for (int t = 0; t < node.n; ++t) {
    const int o = node.list[t];
    sides_[mark[o]].list.push_back(o);
  }
  for (int m = 0; m < 2; ++m) {
    Side& s = sides_[m];
    size[m] = static_cast<int>(s.list.size());
    s.h = squares_of_list(d_, s.list.data(), size[m]);
    s.leaf = size[m] <= d_.minnodesize || squares_homogeneous(d_, s.h, size[m]);
    s.r = s.cap = s.h;
    s.first = 0.0;
    s.predictor = -1;
    s.candidates.clear();
    open[m] = !s.leaf;
    for (const int o : s.list) {
      total_s[m] += y[o];
      total_q[m] += y[o] * y[o];
    }
  }
  if (!open[0] && !open[1]) return;
  const double margin = margin_ - planted_;
  const double* inverse = inverse_.data();
  const bool exact = slack_ == 0.0;
  // What this sweep learns, by side and predictor, and what an evaluated
  // neighbour taught: a screened risk is within the margin of the one-pass
  // one, which is within a rounding of the true one, on either threshold.
  const int slot = slot_ >= 0 && slot_ < slots_ ? slot_ : -1;
  slot_ = -1;
  double* mine = slot >= 0 ? &lows_[static_cast<std::size_t>(slot) * 2 * d_.p] : nullptr;
  const double* taught[2] = {nullptr, nullptr};
  double ceiling[2] = {std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::infinity()};
  double leaf_low[2];
  for (int m = 0; m < 2; ++m) {
    leaf_low[m] = (total_q[m] - (total_s[m] * total_s[m]) * inverse[size[m]]) - margin;
    if (slot < 0) continue;
    const int from = from_[m];
    if (from >= 0 && from < slots_) taught[m] = &lows_[static_cast<std::size_t>(from) * 2 * d_.p + m * d_.p];
    ceiling[m] = high_[m] + 2.0 * d_.rounding;
  }
  const double rounds = 2.0 * d_.rounding;
  for (int q = 0; q < d_.p; ++q) {
    const std::size_t at = static_cast<std::size_t>(q) * n_;
    const int* ord = orders_.data() + at;
    const double* yq = y_.data() + at;
    const int* vq = values_.data() + at;
    if (vq[0] == vq[n_ - 1] || d_.copy(q)) {
      if (mine) mine[q] = mine[d_.p + q] = kUnknown;
      continue;
    }
    // A side whose every split by q costs more than a risk it reaches
    // anyway is not swept by q.
    bool sweep_side[2];
    double least[2];
    for (int m = 0; m < 2; ++m) {
      least[m] = leaf_low[m];
      const double taught_low = taught[m] ? taught[m][q] - rounds : -1.0;
      const double reach = std::min(ceiling[m], exact ? sides_[m].r : sides_[m].cap);
      sweep_side[m] = open[m] && !(taught[m] && taught_low > reach);
      if (open[m] && !sweep_side[m]) least[m] = taught_low;  // still a bound here
    }
    if (!sweep_side[0] && !sweep_side[1]) {
      if (mine)
        for (int m = 0; m < 2; ++m) mine[m * d_.p + q] = open[m] ? least[m] : kUnknown;
      continue;
    }
    // Each side's objects in q's order, its responses and values apart:
    // every object is written to both, kept by its own side.
    int kept[2] = {0, 0};
    double* ys[2] = {side_y_[0].data(), side_y_[1].data()};
    int* vs[2] = {side_v_[0].data(), side_v_[1].data()};
    for (int j = 0; j < n_; ++j) {
      const int m = mark[ord[j]];
      ys[0][kept[0]] = ys[1][kept[1]] = yq[j];
      vs[0][kept[0]] = vs[1][kept[1]] = vq[j];
      kept[0] += m == 0;
      kept[1] += m == 1;
    }
    for (int m = 0; m < 2; ++m)
      if (sweep_side[m])
        scan_side(sides_[m], q, ys[m], vs[m], size[m], total_s[m], total_q[m], margin, least[m]);
    if (mine)
      for (int m = 0; m < 2; ++m) mine[m * d_.p + q] = open[m] ? least[m] : kUnknown;
  }
}

// The thresholds of one side in q's order (its `size` responses and
// values): head sums added from the first, the tail as the total less them.
void SquaresLeafPair::scan_side(Side& s, int q, const double* y, const int* v, int size,
                                double total_s, double total_q, double margin,
                                double& least) const {
  const double* inverse = inverse_.data();
  const bool exact = slack_ == 0.0;
  double hs = 0.0, hq = 0.0;
  int last = v[0];
  for (int t = 0; t < size; ++t) {
    if (v[t] != last && t > 0) {
      // The threshold below v[t]: the first t objects go left.
      const int rest = size - t;
      const double ts = total_s - hs, tq = total_q - hq;
      const double screen = (hq - (hs * hs) * inverse[t]) + (tq - (ts * ts) * inverse[rest]);
      if (screen - margin < least) least = screen - margin;
      if (exact) {
        if (screen - margin < s.r) {
          const double left = (0.0 + hq) - (hs * hs) / static_cast<double>(t);
          const double right = (0.0 + tq) - (ts * ts) / static_cast<double>(rest);
          const double sum = left + right;
          if (sum < s.r) {
            s.r = sum, s.predictor = q, s.split = last;
            s.first = rest <= t ? right : left;
          }
        }
      } else {
        const double low = screen - margin, high = screen + margin;
        if (high < s.cap) s.cap = high;
        if (low <= s.cap) s.candidates.push_back({q, last, low});
      }
    }
    last = v[t];
    const double yv = y[t];
    hs += yv;
    hq += yv * yv;
  }
}

double SquaresLeafPair::exact_split(const Side& s, int q, int split, double& first) const {
  const int* col = d_.column(q);
  const double* y = d_.response(0);
  double ls = 0.0, lq = 0.0, rs = 0.0, rq = 0.0;
  int nl = 0, nr = 0;
  for (const int o : s.list) {
    const double v = y[o];
    if (col[o] <= split) {
      ls += v, lq += v * v, ++nl;
    } else {
      rs += v, rq += v * v, ++nr;
    }
  }
  const double left = (0.0 + lq) - (ls * ls) / static_cast<double>(nl);
  const double right = (0.0 + rq) - (rs * rs) / static_cast<double>(nr);
  first = nr <= nl ? right : left;
  return left + right;
}

Outcome SquaresLeafPair::solve(unsigned char side, double bound) {
  Side& s = sides_[side];
  if (s.leaf) return exact_outcome(s.h);
  double r = s.r, first = s.first;
  int predictor = s.predictor;
  if (slack_ != 0.0) {
    // Only a split that can reach the least upper bound can be the first best.
    r = s.h, first = 0.0, predictor = -1;
    for (const Candidate& c : s.candidates) {
      if (!(c.low <= s.cap) || !(c.low < r) || !(c.low < bound)) continue;
      double f = 0.0;
      const double sum = exact_split(s, c.predictor, c.split, f);
      if (sum < r) r = sum, predictor = c.predictor, first = f;
    }
  }
  if (predictor >= 0 && first > r) throw OutOfOrderRisk{};
  Outcome o = exact_outcome(r);
  o.levels = 1;
  if (!(r < bound) && slack_ != 0.0) o.only_bound(bound);
  return o;
}

}  // namespace counter_free
}  // namespace dulmet
