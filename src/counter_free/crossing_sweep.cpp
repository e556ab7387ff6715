#include "counter_free/crossing_sweep.h"

#include <algorithm>
#include <limits>

namespace dulmet {
namespace counter_free {

CrossingSweep::CrossingSweep(const Context& c) : c_(c), p_(c.p), classes_(c.classes) {}

static int places_for(int n) {
  int places = SuffixExtremes::kBlock;
  while (places < n) places <<= 1;
  return places;
}

bool CrossingSweep::fits(int n, std::size_t budget) const {
  const int places = places_for(n);
  const std::size_t bytes = SuffixExtremes::nodes_for(places) * sizeof(ExtremesNode) +
                            places * sizeof(std::int32_t) +
                            (static_cast<std::size_t>(p_) * c_.n + 2 * n) * sizeof(int);
  return classes_ > 1 && bytes <= budget;
}

void CrossingSweep::prepare(const NodeFrame& node) {
  n_ = node.n;
  places_ = places_for(n_);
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
  nodes_.resize(SuffixExtremes::nodes_for(places_));
  values_.resize(places_);
  order_.resize(n_);
  labels_.resize(n_);
}

void CrossingSweep::start(const NodeFrame& node, int i, bool ascending, int* fewest) {
  const int* s = node.sorted(i);
  for (int t = 0; t < n_; ++t) {
    const int o = ascending ? s[t] : s[n_ - 1 - t];
    order_[t] = o;
    labels_[t] = c_.row(o)[0];
  }
  // No split beats the leaf of the first k objects, n - (their majority).
  std::fill(fewest + 1, fewest + n_ + 1, std::numeric_limits<int>::max());
}

void CrossingSweep::pass(int q, int a, int b, int* fewest) {
  tree_.attach(nodes_.data(), values_.data(), places_);
  const int* place = place_.data() + static_cast<std::int64_t>(q) * c_.n;
  int count_a = 0, count_b = 0;
  for (int t = 0; t < n_; ++t) {
    const int label = labels_[t];
    const int x = (label == a) - (label == b);
    if (x != 0) {
      tree_.add_from(place[order_[t]], x);
      count_a += label == a;
      count_b += label == b;
    }
    // Low part labelled a, high part b; or the other way round.
    const int joined = t + 1;
    const int errors = std::min(joined - count_b - tree_.largest(), joined - count_a + tree_.least());
    fewest[joined] = std::min(fewest[joined], errors);
  }
}

}  // namespace counter_free
}  // namespace dulmet
