#include "counter_free/split_copies.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace dulmet {
namespace counter_free {
namespace {

// A key equal for predictors of the same partitions: the hashes of the
// objects' value ranks, ascending and descending, the lesser first.
std::pair<std::uint64_t, std::uint64_t> partition_key(const SplitData& d, int q,
                                                      std::vector<int>& rank) {
  const int* col = d.column(q);
  const int* s = d.sorted(q);
  int top = 0;
  for (int t = 0; t < d.n; ++t) {
    if (t > 0 && col[s[t]] != col[s[t - 1]]) ++top;
    rank[s[t]] = top;
  }
  std::uint64_t up = 1469598103934665603ull, down = up;
  for (int o = 0; o < d.n; ++o) {
    up = (up ^ static_cast<std::uint64_t>(rank[o])) * 1099511628211ull;
    down = (down ^ static_cast<std::uint64_t>(top - rank[o])) * 1099511628211ull;
  }
  return {std::min(up, down), std::max(up, down)};
}

// Whether predictor i's values are those of j under a one-to-one map that
// keeps or reverses their order.
bool same_partitions(const SplitData& d, int i, int j) {
  const int* a = d.column(i);
  const int* b = d.column(j);
  const int* s = d.sorted(j);
  int direction = 0;  // 1: i rises with j, -1: it falls
  for (int t = 1; t < d.n; ++t) {
    const int o = s[t], before = s[t - 1];
    const bool j_steps = b[o] != b[before];
    if (!j_steps) {
      if (a[o] != a[before]) return false;
      continue;
    }
    if (a[o] == a[before]) return false;
    const int step = a[o] > a[before] ? 1 : -1;
    if (direction == 0) direction = step;
    if (step != direction) return false;
  }
  return true;
}
}  // namespace

void mark_copies(SplitData& d, const std::vector<int>& categories) {
  d.copies.assign(d.p, 0);
  d.any_copy = false;
  if (d.n < 2) return;
  // Two-valued data go without value orders: these are dropped on return.
  const bool own_orders = d.order.empty();
  if (own_orders) fill_value_orders(d.values, d.n, d.p, d.order);
  struct Keyed {
    std::pair<std::uint64_t, std::uint64_t> key;
    int q;
  };
  std::vector<Keyed> keyed;
  std::vector<int> rank(d.n);
  for (int q = 0; q < d.p; ++q) {
    if (!categories.empty() && categories[q] > 0) continue;
    const int* col = d.column(q);
    const int* s = d.sorted(q);
    if (col[s[0]] == col[s[d.n - 1]]) continue;  // nothing to split
    keyed.push_back({partition_key(d, q, rank), q});
  }
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& x, const Keyed& y) {
    return x.key != y.key ? x.key < y.key : x.q < y.q;
  });
  // Within a run of one key, each predictor against the earlier originals.
  for (std::size_t begin = 0; begin < keyed.size();) {
    std::size_t end = begin + 1;
    while (end < keyed.size() && keyed[end].key == keyed[begin].key) ++end;
    for (std::size_t u = begin + 1; u < end; ++u) {
      const int i = keyed[u].q;
      for (std::size_t w = begin; w < u; ++w) {
        const int j = keyed[w].q;
        if (!d.copies[j] && same_partitions(d, i, j)) {
          d.copies[i] = 1;
          d.any_copy = true;
          break;
        }
      }
    }
    begin = end;
  }
  if (own_orders) std::vector<int>().swap(d.order);
}

}  // namespace counter_free
}  // namespace dulmet
