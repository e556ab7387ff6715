#include <algorithm>

#include "hooks/callbacks.h"
#include "pruned/bound_math.h"
#include "pruned/depth2.h"
#include "pruned/threshold_search.h"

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
      if (side.open()) side.add(o, col[o]);
    }
  }
}

Outcome Depth2Sorted::solve(NodeFrame& node, double leafrisk, double bound, bool root) {
  Outcome best;
  best.kind = Outcome::exact;
  double r = leafrisk;
  // The node's own best leaf-parent tree: the cost of a split with an empty side.
  double edge = 0.0, all = 0.0;
  if (c_.similarity && r > 0.0) {
    for (int t = 0; t < node.n; ++t) node.left[node.list[t]] = 1;
    std::copy(node.total.begin(), node.total.end(), run_.begin());
    children(node, node.n);
    edge = left_.outcome().value;
    for (int t = 0; t < node.n; ++t) all += c_.move_weight[node.list[t]];
  }
  for (int i = 0; i < c_.p && r > 0.0 && !poll_.stopped(); ++i) {
    const int* s = node.sorted(i);
    const int* col = c_.column(i);
    cuts_.clear();
    moved_.clear();
    double weight = 0.0;
    for (int t = 1; t < node.n; ++t) {
      weight += c_.move_weight[s[t - 1]];
      if (col[s[t]] != col[s[t - 1]]) {
        cuts_.push_back(t);
        moved_.push_back(weight);
      }
    }
    for (int t = 0; t < node.n; ++t) node.left[node.list[t]] = 0;
    std::fill(run_.begin(), run_.end(), 0);
    int cursor = 0;
    auto move_to = [&](int t) {
      for (; cursor < t; ++cursor) {
        const int* row = c_.row(s[cursor]);
        node.left[s[cursor]] = 1;
        for (int k = 0; k < c_.ndep; ++k) ++run_[row[k]];
      }
      for (; cursor > t; --cursor) {
        const int* row = c_.row(s[cursor - 1]);
        node.left[s[cursor - 1]] = 0;
        for (int k = 0; k < c_.ndep; ++k) --run_[row[k]];
      }
    };
    auto eval = [&](int j, double, double, double) {
      const int t = cuts_[j];
      move_to(t);
      if (root) {
        int pi = i + 1, pv = col[s[t - 1]];
        outputprogress(&pi, &pv);
      }
      children(node, t);
      ThresholdValue v;
      v.left = left_.outcome().value;
      v.right = right_.outcome().value;
      v.sum = v.left + v.right;
      v.exact = true;
      return v;
    };
    const double limit = std::min(r, bound);
    ThresholdSearch search(static_cast<int>(cuts_.size()), limit, skip_margin(c_.measure, limit));
    search.set_moves(moved_.data(), all);
    search.set_edge(edge);
    const int j = search.run(c_.similarity, eval, [&] { return poll_.tick(); });
    if (j >= 0 && search.best_value() < r) {
      r = search.best_value();
      best.predictor = i;
      best.split = col[s[cuts_[j] - 1]];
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
