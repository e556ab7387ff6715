#include "counter_free/crossing_sweep.h"

#include <algorithm>
#include <limits>

namespace dulmet {
namespace counter_free {

CrossingSweep::CrossingSweep(const Context& c) : c_(c), p_(c.p), classes_(c.classes) {
  if (c.measure != 3 || c.ndep != 1) return;
  weight_.assign(static_cast<std::size_t>(classes_) * classes_, 0.0);
  for (int k = 0; k < classes_; ++k) {
    if (c.classfreq[k] == 0) continue;
    for (int j = 0; j < classes_; ++j)
      weight_[static_cast<std::size_t>(k) * classes_ + j] =
          c.prior[k] * c.loss[static_cast<std::size_t>(j) * classes_ + k] / c.classfreq[k];
  }
}

static int places_for(int n) {
  int places = SuffixExtremes::kBlock;
  while (places < n) places <<= 1;
  return places;
}

bool CrossingSweep::fits(int n, std::size_t budget) const {
  const int places = places_for(n);
  // Trees of doubles for the expected risk.
  const std::size_t bytes = SuffixExtremes::nodes_for(places) * sizeof(BasicExtremesNode<double>) +
                            places * sizeof(double) +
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
  if (weight_.empty()) {
    nodes_.resize(SuffixExtremes::nodes_for(places_));
    values_.resize(places_);
  } else {
    risk_nodes_.resize(BasicSuffixExtremes<double>::nodes_for(places_));
    risk_values_.resize(places_);
    scale_ = 0.0;
    for (int t = 0; t < n_; ++t) {
      const double* w = weight_.data() + static_cast<std::size_t>(c_.row(node.list[t])[0]) * classes_;
      scale_ += *std::max_element(w, w + classes_);
    }
  }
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
  if (fewest) std::fill(fewest + 1, fewest + n_ + 1, std::numeric_limits<int>::max());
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

void CrossingSweep::risk_pass(int q, int a, int b, double* least) {
  risk_tree_.attach(risk_nodes_.data(), risk_values_.data(), places_);
  const int* place = place_.data() + static_cast<std::int64_t>(q) * c_.n;
  double as_a = 0.0, as_b = 0.0;  // the side labelled a, or b
  for (int t = 0; t < n_; ++t) {
    const double* w = weight_.data() + static_cast<std::size_t>(labels_[t]) * classes_;
    risk_tree_.add_from(place[order_[t]], w[a] - w[b]);
    as_a += w[a];
    as_b += w[b];
    // Low part labelled a, high part b; or the other way round; or both
    // alike, which rounds below the leaf's risk now and then.
    const double risk = std::min(std::min(as_b + risk_tree_.least(), as_a - risk_tree_.largest()),
                                 std::min(as_a, as_b));
    least[t + 1] = std::min(least[t + 1], risk);
  }
}

// Each stored sum of the trees, and each side's sum, went through at most n
// + 64 roundings (its additions and a path of at most 64 nodes) of partial
// sums no larger than scale_; the leaves' risks, from the same weights by
// their own formula, are within a few roundings per class of their sums.
double CrossingSweep::margin() const {
  const double u = std::numeric_limits<double>::epsilon();
  return 16.0 * (static_cast<double>(n_) + 4.0 * classes_ + 64.0) * u * scale_ +
         std::numeric_limits<double>::min();
}

}  // namespace counter_free
}  // namespace dulmet
