#include "counter_free/crossing_sweep.h"

#include <algorithm>
#include <limits>

namespace dulmet {
namespace counter_free {

CrossingSweep::CrossingSweep(const Context& c)
    : c_(c), p_(c.p), classes_(c.classes), pairs_(c.classes * (c.classes - 1) / 2),
      counts_(c.classes) {
  for (int a = 0; a < classes_; ++a)
    for (int b = a + 1; b < classes_; ++b) {
      pair_a_.push_back(a);
      pair_b_.push_back(b);
    }
}

static int leaves_for(int n) {
  int leaves = SuffixExtremes::kBlock;
  while (leaves < n) leaves <<= 1;
  return leaves;
}

bool CrossingSweep::fits(int n, std::size_t budget) const {
  const std::size_t trees = static_cast<std::size_t>(p_) * pairs_;
  const int places = leaves_for(n);
  const std::size_t bytes = trees * (SuffixExtremes::nodes_for(places) * sizeof(ExtremesNode) +
                                     places * sizeof(std::int32_t)) +
                            static_cast<std::size_t>(p_) * (c_.n + n) * sizeof(int);
  return pairs_ > 0 && bytes <= budget;
}

void CrossingSweep::prepare(const NodeFrame& node) {
  n_ = node.n;
  leaves_ = leaves_for(n_);
  place_.resize(static_cast<std::size_t>(p_) * c_.n);
  for (int q = 0; q < p_; ++q) {
    const int* s = node.sorted(q);
    const int* col = c_.column(q);
    int* place = place_.data() + static_cast<std::int64_t>(q) * c_.n;
    int at = 0;
    for (int t = 0; t < n_; ++t) {
      if (t > 0 && col[s[t]] != col[s[t - 1]]) ++at;
      place[s[t]] = at;
    }
  }
  const std::size_t trees = static_cast<std::size_t>(p_) * pairs_;
  nodes_.resize(trees * SuffixExtremes::nodes_for(leaves_));
  values_.resize(trees * leaves_);
  trees_.resize(trees);
  path_.resize(static_cast<std::size_t>(n_) * p_);
  order_.resize(n_);
}

void CrossingSweep::start(const NodeFrame& node, int i, bool ascending) {
  const int* s = node.sorted(i);
  for (int t = 0; t < n_; ++t) order_[t] = ascending ? s[t] : s[n_ - 1 - t];
  for (int t = 0; t < n_; ++t) {
    const int o = order_[t];
    int* row = path_.data() + static_cast<std::int64_t>(t) * p_;
    for (int q = 0; q < p_; ++q) row[q] = place_[static_cast<std::int64_t>(q) * c_.n + o];
  }
  const std::size_t span = SuffixExtremes::nodes_for(leaves_);
  for (std::size_t k = 0; k < trees_.size(); ++k)
    trees_[k].attach(nodes_.data() + k * span, values_.data() + k * leaves_, leaves_);
  std::fill(counts_.begin(), counts_.end(), 0);
  joined_ = 0;
}

void CrossingSweep::join() {
  const int t = joined_++;
  const int label = c_.row(order_[t])[0];
  ++counts_[label];
  const int* row = path_.data() + static_cast<std::int64_t>(t) * p_;
  if (pairs_ == 1) {
    const int x = label == 0 ? 1 : -1;
    for (int q = 0; q < p_; ++q) trees_[q].add_from(row[q], x);
    return;
  }
  for (int k = 0; k < pairs_; ++k) {
    const int x = pair_a_[k] == label ? 1 : pair_b_[k] == label ? -1 : 0;
    if (x == 0) continue;
    for (int q = 0; q < p_; ++q) trees_[static_cast<std::size_t>(q) * pairs_ + k].add_from(row[q], x);
  }
}

int CrossingSweep::leaf_errors() const {
  return joined_ - *std::max_element(counts_.begin(), counts_.end());
}

int CrossingSweep::split_errors() const {
  int best = std::numeric_limits<int>::max();
  for (int k = 0; k < pairs_; ++k) {
    const int a = pair_a_[k], b = pair_b_[k];
    // Low part labelled a, high part b; or the other way round.
    const int low_a = joined_ - counts_[b], low_b = joined_ - counts_[a];
    for (int q = 0; q < p_; ++q) {
      const SuffixExtremes& tree = trees_[static_cast<std::size_t>(q) * pairs_ + k];
      best = std::min(best, std::min(low_a - tree.largest(), low_b + tree.least()));
    }
  }
  return best;
}

}  // namespace counter_free
}  // namespace dulmet
