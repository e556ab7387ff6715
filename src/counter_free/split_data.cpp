#include "counter_free/split_data.h"

#include <algorithm>
#include <numeric>

#include "search/state.h"

namespace dulmet {
namespace counter_free {

void fill_value_orders(const int* values, int n, int p, std::vector<int>& order) {
  order.resize(static_cast<std::size_t>(n) * p);
  for (int q = 0; q < p; ++q) {
    int* ord = order.data() + static_cast<std::int64_t>(q) * n;
    const int* col = values + static_cast<std::int64_t>(q) * n;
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
