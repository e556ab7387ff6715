#include "counter_free/split_data.h"

#include <algorithm>
#include <numeric>

#include "search/state.h"

namespace dulmet {
namespace counter_free {
namespace {

// The objects of one column by a counting pass over its value range:
// stable, so ties keep object order, and linear in n where a comparison
// sort costs n log n. `count` is scratch of the range's size plus one.
void order_by_counts(const int* col, int n, int lo, int range, std::vector<int>& count,
                     int* ord) {
  count.assign(static_cast<std::size_t>(range) + 1, 0);
  for (int o = 0; o < n; ++o) ++count[static_cast<std::size_t>(col[o] - lo) + 1];
  for (int v = 1; v <= range; ++v) count[v] += count[v - 1];
  for (int o = 0; o < n; ++o) ord[count[static_cast<std::size_t>(col[o] - lo)]++] = o;
}

}  // namespace

void fill_value_orders(const int* values, int n, int p, std::vector<int>& order) {
  order.resize(static_cast<std::size_t>(n) * p);
  std::vector<int> count;
  for (int q = 0; q < p; ++q) {
    int* ord = order.data() + static_cast<std::int64_t>(q) * n;
    const int* col = values + static_cast<std::int64_t>(q) * n;
    if (n == 0) continue;
    const auto [lo, hi] = std::minmax_element(col, col + n);
    // Codes of R's coding run 1..V with V at most n; a column whose range
    // is far wider than its rows keeps the comparison sort, so the scratch
    // never exceeds a few times the data.
    const std::int64_t range = static_cast<std::int64_t>(*hi) - *lo + 1;
    if (range <= 4 * static_cast<std::int64_t>(n) + 64) {
      order_by_counts(col, n, *lo, static_cast<int>(range), count, ord);
      continue;
    }
    std::iota(ord, ord + n, 0);
    std::stable_sort(ord, ord + n, [col](int a, int b) { return col[a] < col[b]; });
  }
}

void take_split_data(SplitData& s) {
  s.n = nobs;
  s.p = npred;
  s.ndep = ndep;
  s.minnodesize = minnodesize;
  s.maxlevel = maxlevel;
  s.values = mspace;
}

}  // namespace counter_free
}  // namespace dulmet
