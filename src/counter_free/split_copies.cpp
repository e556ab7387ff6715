#include "counter_free/split_copies.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace dulmet {
namespace counter_free {
namespace {

// Data without value orders hold at most two values a predictor.
bool varies(const SplitData& d, int q) {
  const int* col = d.column(q);
  if (d.order.empty()) return std::any_of(col, col + d.n, [&](int v) { return v != col[0]; });
  const int* s = d.sorted(q);
  return col[s[0]] != col[s[d.n - 1]];
}

// Each object's rank among predictor q's distinct values; the highest.
int value_ranks(const SplitData& d, int q, std::vector<int>& rank) {
  const int* col = d.column(q);
  if (d.order.empty()) {
    const int low = *std::min_element(col, col + d.n);
    for (int o = 0; o < d.n; ++o) rank[o] = col[o] != low;
    return 1;
  }
  const int* s = d.sorted(q);
  int top = 0;
  for (int t = 0; t < d.n; ++t) {
    if (t > 0 && col[s[t]] != col[s[t - 1]]) ++top;
    rank[s[t]] = top;
  }
  return top;
}

// A key equal for predictors of the same partitions: the hashes of the
// objects' value ranks, ascending and descending, the lesser first.
std::pair<std::uint64_t, std::uint64_t> partition_key(const SplitData& d, int q,
                                                      std::vector<int>& rank) {
  const int top = value_ranks(d, q, rank);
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
  if (d.order.empty()) {  // two values each: any one-to-one map keeps or reverses their order
    for (int o = 1; o < d.n; ++o)
      if ((a[o] == a[0]) != (b[o] == b[0])) return false;
    return true;
  }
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
  struct Keyed {
    std::pair<std::uint64_t, std::uint64_t> key;
    int q;
  };
  std::vector<Keyed> keyed;
  std::vector<int> rank(d.n);
  for (int q = 0; q < d.p; ++q) {
    if (!categories.empty() && categories[q] > 0) continue;
    if (!varies(d, q)) continue;  // nothing to split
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
}

}  // namespace counter_free
}  // namespace dulmet
