#include "counter_free/squares_subsets.h"

#include <algorithm>
#include <cstddef>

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
  for (int slot = kCategorySlots - 1; slot >= 1; --slot)
    if (counts_[slot] > 0) slots_.push_back(slot);
}

}  // namespace counter_free
}  // namespace dulmet
