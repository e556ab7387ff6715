// Leaf risks of the count measures from class counts, bit for bit what the
// node measures give for the same node, and the stopping rules around them.
#pragma once
#include <cstddef>
#include <algorithm>
#include <cmath>
#include <vector>

#include "measures/measures.h"
#include "counter_free/context.h"
#include "search/state.h"

namespace dulmet {
namespace counter_free {

class LeafRisk {
 public:
  explicit LeafRisk(const Context& c) : c_(c), p_(c.classes), r_(c.classes) {}

  // Value of a node of `count` objects with class counts `f` (width cells)
  // as a leaf: its risk, plus the leaf's cost when leaves are counted.
  double of(const int* f, int count) { return risk_of(f, count) + c_.leaf_cost; }

  // The risk alone of a value (a subtree's or a bound's); penalties stay
  // as they are.
  double risk_part(double value) const {
    return c_.leaf_cost > 0.0 && value < kPenaltyRisk ? std::floor(value) : value;
  }
  // The least value a subtree of `leaves` leaves can have.
  double least(int leaves) const { return c_.leaf_cost * leaves; }

  // With leaves counted, the least value of any tree of a node: one leaf
  // per class of the response column with most classes present, since a
  // tree of fewer leaves misclassifies an object, which costs more than
  // every leaf together. From the node's class counts or its objects.
  double classes_floor(const int* counts) const {
    if (c_.leaf_cost == 0.0) return 0.0;
    int most = 0;
    for (int k = 0; k < c_.ndep; ++k) {
      int present = 0;
      for (int t = 0; t < c_.classes; ++t) present += counts[k * c_.classes + t] > 0;
      most = std::max(most, present);
    }
    return least(most);
  }
  double classes_floor(const int* list, int count) {
    if (c_.leaf_cost == 0.0) return 0.0;
    seen_.assign(c_.width, 0);
    for (int u = 0; u < count; ++u) {
      const int* row = c_.row(list[u]);
      for (int k = 0; k < c_.ndep; ++k) seen_[row[k]] = 1;
    }
    return classes_floor(seen_.data());
  }

 private:
  double risk_of(const int* f, int count) {
    if (c_.measure == 1) {
      unsigned wrong = 0;
      for (int k = 0; k < c_.ndep; ++k) {
        const int* g = f + k * c_.classes;
        int largest = 0;
        for (int t = 0; t < c_.classes; ++t) largest = std::max(largest, g[t]);
        wrong += static_cast<unsigned>(count - largest);
      }
      return static_cast<double>(static_cast<int>(wrong));
    }
    double e = 0.0;
    const int K = c_.classes;
    for (int k = 0; k < c_.ndep; ++k)
      e += expected_risk_of_counts(K, f + k * K, c_.prior.data() + k * K,
                                   c_.loss.data() + static_cast<std::ptrdiff_t>(k) * K * K,
                                   c_.classfreq.data() + k * K, p_.data(), r_.data());
    return e;
  }


 public:
  // A leaf's value: the penalty below minnodesize objects.
  double leaf(const int* f, int count) {
    return penalised(c_.minnodesize, count) ? kPenaltyRisk : of(f, count);
  }

  // `h`: the node's value as a leaf.
  bool very_homogeneous(double h, int count) const {
    h -= c_.leaf_cost;
    if (c_.measure == 1) return c_.minh > h / static_cast<double>(count);
    return c_.normrisk > h;
  }

 private:
  const Context& c_;
  std::vector<double> p_, r_;
  std::vector<int> seen_;
};

}  // namespace counter_free
}  // namespace dulmet
