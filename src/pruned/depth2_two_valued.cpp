/*
 * Solves a node with two split levels left on two-valued data from class counts alone. count_pairs
 * passes over the objects once; child then derives the counts of every grandchild by subtraction
 * and offers them to the sweep, so its cost does not grow with the number of objects. The counts
 * belong to the node last counted and must be refilled before child is used on another.
 */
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

// Pairs (a, b) with a < b, each object adding to the pairs of its
// predictors at their high values.
void Depth2TwoValued::count_pairs(const NodeFrame& node) {
  std::fill(ones_.begin(), ones_.end(), 0);
  std::fill(onesn_.begin(), onesn_.end(), 0);
  std::fill(pairs_.begin(), pairs_.end(), 0);
  std::fill(pairsn_.begin(), pairsn_.end(), 0);
  const int W = c_.width, p = c_.p;
  for (int t = 0; t < node.n; ++t) {
    const int o = node.list[t];
    const int* row = c_.row(o);
    const int* first = c_.high_preds.data() + c_.high_start[o];
    const int* end = c_.high_preds.data() + c_.high_start[o + 1];
    // An object high at predictors 1, 4 and 6 adds to those three and to pairs (1,4), (1,6) and
    // (4,6). Its list must ascend, since child looks a pair up with the smaller predictor first.
    for (const int* a = first; a != end; ++a) {
      ++onesn_[*a];
      for (int k = 0; k < c_.ndep; ++k) ++ones_[*a * W + row[k]];
      for (const int* b = a + 1; b != end; ++b) {
        const std::size_t ab = static_cast<std::size_t>(*a) * p + *b;
        ++pairsn_[ab];
        for (int k = 0; k < c_.ndep; ++k) ++pairs_[ab * W + row[k]];
      }
    }
  }
}

// The best leaf-parent tree of the side of predictor i's split (high or low).
double Depth2TwoValued::child(Depth1Sweep& sweep, int i, bool high_side, const NodeFrame& node) {
  const int W = c_.width, p = c_.p;
  const int* onesi = ones_.data() + static_cast<std::size_t>(i) * W;
  int count = high_side ? onesn_[i] : node.n - onesn_[i];
  for (int t = 0; t < W; ++t) part_[t] = high_side ? onesi[t] : node.total[t] - onesi[t];
  if (!sweep.begin(count, part_.data())) return sweep.outcome().value;
  for (int q = 0; q < p && sweep.open(); ++q) {
    if (q == i || c_.low[q] == c_.high[q]) continue;
    const std::size_t iq = i < q ? static_cast<std::size_t>(i) * p + q
                                 : static_cast<std::size_t>(q) * p + i;
    const int both = pairsn_[iq];
    // Say 10 objects, 4 high at i, 5 high at q, 3 high at both: i's high side has 3 objects high
    // at q, its low side 5 - 3 = 2 of 6.
    const int high = high_side ? both : onesn_[q] - both;
    if (high == 0 || high == count) continue;
    const int* pair = pairs_.data() + iq * W;
    const int* onesq = ones_.data() + static_cast<std::size_t>(q) * W;
    // The sweep is offered q's low side, so the high objects' classes are taken off the child's.
    for (int t = 0; t < W; ++t) side_[t] = part_[t] - (high_side ? pair[t] : onesq[t] - pair[t]);
    sweep.offer(q, c_.low[q], side_.data(), count - high);
  }
  return sweep.outcome().value;
}

Outcome Depth2TwoValued::solve(const NodeFrame& node, double leafrisk, double bound, bool root) {
  Outcome best;
  best.kind = Outcome::exact;
  double r = leafrisk;
  // A node already at zero risk skips the counting; the loop tests r as well, so counts left from
  // an earlier node are not read.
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
  // Nothing under bound was found, which proves only that the optimum is at least bound. After a
  // stop even that is unproven, so the best so far is returned.
  if (!(r < bound) && !poll_.stopped()) {
    best.kind = Outcome::lower;
    best.value = bound;
    best.predictor = -1;
  }
  return best;
}

}  // namespace pruned
}  // namespace dulmet
