/*
 * Solves a node with two split levels left by walking each predictor's value order and trying a
 * split wherever the value changes. As objects cross from right to left, solve keeps node.left and
 * run_ in step; children reads both to run one sweep per side, so they must be current before it
 * is called.
 */
#include <algorithm>

#include "hooks/callbacks.h"
#include "pruned/bound_math.h"
#include "pruned/depth2.h"

namespace dulmet {
namespace pruned {

Depth2Sorted::Depth2Sorted(const Context& c, LeafRisk& risk, Poll& poll)
    : c_(c), poll_(poll), left_(c, risk), right_(c, risk), run_(c.width), rest_(c.width) {}

// Both children of the split whose left side is marked, each with its best
// leaf-parent tree, from one pass over every value order of the node.
void Depth2Sorted::children(NodeFrame& node, int nl) {
  for (int t = 0; t < c_.width; ++t) rest_[t] = node.total[t] - run_[t];
  const bool l = left_.begin(nl, run_.data());
  const bool r = right_.begin(node.n - nl, rest_.data());
  if (!l && !r) return;
  for (int q = 0; q < c_.p && (left_.open() || right_.open()); ++q) {
    left_.start_predictor(q);
    right_.start_predictor(q);
    const int* s = node.sorted(q);
    const int* col = c_.column(q);
    for (int t = 0; t < node.n; ++t) {
      const int o = s[t];
      Depth1Sweep& side = node.left[o] ? left_ : right_;
      // Dropping the other side's objects leaves each child's own still in value order, so one
      // pass serves both children without sorting again.
      if (side.open()) side.add(o, col[o]);
    }
  }
}

Outcome Depth2Sorted::solve(NodeFrame& node, double leafrisk, double bound, bool root) {
  Outcome best;
  best.kind = Outcome::exact;
  double r = leafrisk;
  bool done = !(r > 0.0);
  for (int i = 0; i < c_.p && !done; ++i) {
    const int* s = node.sorted(i);
    const int* col = c_.column(i);
    for (int t = 0; t < node.n; ++t) node.left[node.list[t]] = 0;
    std::fill(run_.begin(), run_.end(), 0);
    // Below this the next thresholds may beat the best; above, they cannot.
    double budget = -1.0, margin = 0.0;
    int last = 0;
    for (int t = 0; t < node.n && !done; ++t) {
      const int o = s[t], v = col[o];
      // Object t is not marked yet, so the left side holds the values up to last: 2, 2, 5 gives
      // one trial, at t = 2.
      if (t > 0 && v != last) {
        if (poll_.tick()) {
          done = true;
          break;
        }
        if (root) {
          int pi = i + 1, pv = last;
          outputprogress(&pi, &pv);
        }
        if (!(c_.similarity && budget >= margin)) {
          children(node, t);
          const double sum = left_.outcome().value + right_.outcome().value;
          if (r > sum) {
            r = sum;
            best.predictor = i;
            best.split = last;
            done = !(r > 0.0);
          }
          // With sum 10 and a limit of 7 the next thresholds must save more than 3. Each crossing
          // object uses up its move_weight, and children runs again once the budget is below
          // margin.
          budget = sum - std::min(r, bound);
          margin = skip_margin(c_.measure, sum);
        }
      }
      node.left[o] = 1;
      const int* row = c_.row(o);
      for (int k = 0; k < c_.ndep; ++k) ++run_[row[k]];
      budget -= c_.move_weight[o];
      last = v;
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
