/*
 * Sums one node's responses by category of an unordered predictor, then bounds the risk of splits
 * built from those sums. Gathering comes first: the subset walk, the branch bound and the prefix
 * scan all read the slots, counts and sums it leaves, until the next gathering replaces them.
 */
#include "counter_free/squares_subsets.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "counter_free/squares_leaf.h"
#include "counter_free/subset_walk.h"

namespace dulmet {
namespace counter_free {

SquaresSubsets::SquaresSubsets(const SquaresData& d) : d_(d) {
  const std::size_t cells = static_cast<std::size_t>(kCategorySlots + 1) * d.ndep;
  counts_.assign(kCategorySlots, 0);
  sum_s_.assign(cells, 0.0);
  sum_q_.assign(cells, 0.0);
  left_s_.assign(cells, 0.0);
  left_q_.assign(cells, 0.0);
  right_s_.assign(cells, 0.0);
  right_q_.assign(cells, 0.0);
  slots_.reserve(kCategorySlots);
}

// Branch bounds must be switched on before this call, since the within-category risks are summed
// here only then.
void SquaresSubsets::gather(const SquaresFrame& node, int q) {
  const int K = d_.ndep, top = d_.categories[q];
  const int* col = d_.column(q);
  n_ = node.n;
  std::fill(counts_.begin(), counts_.end(), 0);
  std::fill(sum_s_.begin(), sum_s_.end(), 0.0);
  std::fill(sum_q_.begin(), sum_q_.end(), 0.0);
  for (int t = 0; t < node.n; ++t) {
    const int o = node.list[t];
    const int slot = category_slot(col[o], top);
    ++counts_[slot];
    for (int k = 0; k < K; ++k) {
      const double v = d_.response(k)[o];
      sum_s_[slot * K + k] += v;
      sum_q_[slot * K + k] += v * v;
    }
  }
  slots_.clear();
  // Slot 0 is left out because it has no bit in a subset index; bit slot - 1 belongs to slot.
  for (int slot = kCategorySlots - 1; slot >= 1; --slot)
    if (counts_[slot] > 0) slots_.push_back(slot);
  if (!bounded_) return;
  const int D = present();
  rest_.assign(D + 1, 0.0);
  // Summed from the back so that rest_[D] is 0 and a fully decided branch adds nothing.
  for (int i = D - 1; i >= 0; --i) {
    const int slot = slots_[i];
    rest_[i] = rest_[i + 1] + squares_of_sums(K, &sum_s_[slot * K], &sum_q_[slot * K], counts_[slot]);
  }
}

double SquaresSubsets::lower(int decided, int nl) const {
  const int K = d_.ndep;
  const double* ls = &left_s_[decided * K];
  const double* lq = &left_q_[decided * K];
  const double* rs = &right_s_[decided * K];
  const double* rq = &right_q_[decided * K];
  // Objects not yet decided are on neither side.
  int undecided = 0;
  for (int i = decided; i < present(); ++i) undecided += counts_[slots_[i]];
  // Slot 0's objects count here: with 10 objects, 3 left and 4 undecided, 3 are on the right.
  const int nr = n_ - nl - undecided;
  const double left = nl > 0 ? squares_of_sums(K, ls, lq, nl) : 0.0;
  const double right = nr > 0 ? squares_of_sums(K, rs, rq, nr) : 0.0;
  return (left + right) + rest_[decided];
}

// Sums are indexed by slot alone, which is right only for a single response column.
double SquaresSubsets::least_prefix() {
  const int D = present();
  by_mean_.assign(slots_.begin(), slots_.end());
  std::sort(by_mean_.begin(), by_mean_.end(), [&](int a, int b) {
    return sum_s_[a] / counts_[a] < sum_s_[b] / counts_[b];
  });
  double least = std::numeric_limits<double>::infinity();
  double ls = 0.0, lq = 0.0;
  int nl = 0;
  for (int i = 0; i + 1 <= D; ++i) {
    const int slot = by_mean_[i];
    ls += sum_s_[slot], lq += sum_q_[slot], nl += counts_[slot];
    // With slot 0 empty, the last prefix takes every object and splits nothing.
    if (nl == n_) break;
    double rs = sum_s_[0], rq = sum_q_[0];
    for (int j = i + 1; j < D; ++j) rs += sum_s_[by_mean_[j]], rq += sum_q_[by_mean_[j]];
    const double risk = squares_of_sums(1, &ls, &lq, nl) + squares_of_sums(1, &rs, &rq, n_ - nl);
    least = std::min(least, risk);
  }
  return least;
}

}  // namespace counter_free
}  // namespace dulmet
