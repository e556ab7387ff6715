#include <algorithm>

#include "hooks/callbacks.h"
#include "pruned/depth2.h"

namespace dulmet {
namespace pruned {

Depth2TwoValued::Depth2TwoValued(const Context& c, LeafRisk& risk, Poll& poll)
    : c_(c), poll_(poll), sweep_(c, risk) {
  ones_.resize(static_cast<std::size_t>(c.p) * c.width);
  onesn_.resize(c.p);
  pairs_.resize(static_cast<std::size_t>(c.p) * c.p * c.width);
  pairsn_.resize(static_cast<std::size_t>(c.p) * c.p);
  side_.resize(c.width);
  part_.resize(c.width);
}

// Counts at the rarer values: of each predictor and of each pair (a, b),
// a < b, by class; the other value combinations follow by difference.
void Depth2TwoValued::count_pairs(const NodeFrame& node) {
  std::fill(ones_.begin(), ones_.end(), 0);
  std::fill(onesn_.begin(), onesn_.end(), 0);
  std::fill(pairs_.begin(), pairs_.end(), 0);
  std::fill(pairsn_.begin(), pairsn_.end(), 0);
  const int W = c_.width, p = c_.p;
  for (int t = 0; t < node.n; ++t) {
    const int o = node.list[t];
    const int* row = c_.row(o);
    const int* first = c_.rare_preds.data() + c_.rare_start[o];
    const int* end = c_.rare_preds.data() + c_.rare_start[o + 1];
    for (const int* a = first; a != end; ++a) {
      ++onesn_[*a];
      for (int k = 0; k < c_.ndep; ++k) ++ones_[*a * W + row[k]];
      int* pn = pairsn_.data() + static_cast<std::size_t>(*a) * p;
      int* pc = pairs_.data() + static_cast<std::size_t>(*a) * p * W;
      for (const int* b = a + 1; b != end; ++b) {
        ++pn[*b];
        for (int k = 0; k < c_.ndep; ++k) ++pc[*b * W + row[k]];
      }
    }
  }
}

namespace {
// Objects with (rare on a) == ra and (rare on b) == rb, from the rare counts.
inline int joint(bool ra, bool rb, int n, int a, int b, int both) {
  if (ra) return rb ? both : a - both;
  return rb ? b - both : n - a - b + both;
}
}  // namespace

// The best leaf-parent tree of one side of predictor i's split.
double Depth2TwoValued::child(Depth1Sweep& sweep, int i, bool high_side, const NodeFrame& node) {
  const int W = c_.width, p = c_.p;
  const int* onesi = ones_.data() + static_cast<std::size_t>(i) * W;
  // The side holds the objects whose rare mark on i equals rare_i.
  const bool rare_i = high_side != static_cast<bool>(c_.flipped[i]);
  const int count = rare_i ? onesn_[i] : node.n - onesn_[i];
  for (int t = 0; t < W; ++t) part_[t] = rare_i ? onesi[t] : node.total[t] - onesi[t];
  if (!sweep.begin(count, part_.data())) return sweep.outcome().value;
  for (int q = 0; q < p && sweep.open(); ++q) {
    if (q == i || c_.low[q] == c_.high[q]) continue;
    const bool lo = i < q;
    const std::size_t iq = lo ? static_cast<std::size_t>(i) * p + q : static_cast<std::size_t>(q) * p + i;
    // Objects of the side at q's low value: rare mark on q equals flipped[q].
    const bool rare_q = c_.flipped[q];
    const int low = joint(rare_i, rare_q, node.n, onesn_[i], onesn_[q], pairsn_[iq]);
    if (low == 0 || low == count) continue;
    const int* pair = pairs_.data() + iq * W;
    const int* onesq = ones_.data() + static_cast<std::size_t>(q) * W;
    for (int t = 0; t < W; ++t)
      side_[t] = joint(rare_i, rare_q, node.total[t], onesi[t], onesq[t], pair[t]);
    sweep.offer(q, c_.low[q], side_.data(), low);
  }
  return sweep.outcome().value;
}

Outcome Depth2TwoValued::solve(const NodeFrame& node, double leafrisk, double bound, bool root) {
  Outcome best;
  best.kind = Outcome::exact;
  double r = leafrisk;
  if (r > 0.0) count_pairs(node);
  for (int i = 0; i < c_.p && r > 0.0; ++i) {
    if (onesn_[i] == 0 || onesn_[i] == node.n) continue;
    if (poll_.tick()) break;
    if (root) {
      int pi = i + 1, pv = c_.low[i];
      outputprogress(&pi, &pv);
    }
    const double limit = std::min(r, bound);
    const double low = child(sweep_, i, false, node);
    // Risks are not negative: the other child cannot bring the sum back.
    if (!(low < limit)) continue;
    const double sum = low + child(sweep_, i, true, node);
    if (r > sum) {
      r = sum;
      best.predictor = i;
      best.split = c_.low[i];
    }
  }
  best.value = r;
  if (!(r < bound) && !poll_.stopped()) {
    best.kind = Outcome::lower;
    best.value = bound;
    best.predictor = -1;
  }
  return best;
}

}  // namespace pruned
}  // namespace dulmet
