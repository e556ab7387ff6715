// One node of the sums-of-squares search: its ascending object list (the
// order its leaf risk is summed in), its objects in every predictor's value
// order (split stably from the parent's), and a side mark per object for
// the split being tried.
#pragma once
#include <cstdint>
#include <vector>

#include "pruned/squares_data.h"

namespace dulmet {
namespace pruned {

struct SquaresFrame {
  int n = 0;
  std::vector<int> list;
  std::vector<int> orders;          // p runs of n objects
  std::vector<unsigned char> left;  // by object: 1 when the current split sends it left

  const int* sorted(int q) const { return orders.data() + static_cast<std::int64_t>(q) * n; }

  void reserve(const SquaresData& d, int count) {
    // One cell more: fill_child writes one past the objects it keeps.
    if (list.size() < static_cast<std::size_t>(count) + 1) list.resize(count + 1);
    const std::size_t cells = static_cast<std::size_t>(count) * d.p + 1;
    if (orders.size() < cells) orders.resize(cells);
    if (left.size() != static_cast<std::size_t>(d.n)) left.assign(d.n, 0);
  }

  // No predictor takes two values here: the node has nothing to split.
  bool constant(const SquaresData& d) const {
    for (int q = 0; q < d.p; ++q) {
      const int* s = sorted(q);
      if (d.column(q)[s[0]] != d.column(q)[s[n - 1]]) return false;
    }
    return true;
  }

  void fill_root(const SquaresData& d) {
    reserve(d, d.n);
    n = d.n;
    for (int o = 0; o < n; ++o) list[o] = o;
    std::copy(d.order.begin(), d.order.end(), orders.begin());
  }

  void fill_child(const SquaresData& d, const SquaresFrame& parent, unsigned char side) {
    int count = 0;
    for (int t = 0; t < parent.n; ++t) count += parent.left[parent.list[t]] == side;
    reserve(d, count);
    n = count;
    // Every object is written, and kept by moving on only when on `side`:
    // no branch to mispredict.
    const unsigned char* mark = parent.left.data();
    int k = 0;
    for (int t = 0; t < parent.n; ++t) {
      const int o = parent.list[t];
      list[k] = o;
      k += mark[o] == side;
    }
    for (int q = 0; q < d.p; ++q) {
      const int* from = parent.sorted(q);
      int* out = orders.data() + static_cast<std::int64_t>(q) * n;
      k = 0;
      for (int t = 0; t < parent.n; ++t) {
        const int o = from[t];
        out[k] = o;
        k += mark[o] == side;
      }
    }
  }

  // Marks the sides of the split of predictor q at `split` (largest value left).
  void mark(const SquaresData& d, int q, int split) {
    const int* col = d.column(q);
    for (int t = 0; t < n; ++t) left[list[t]] = col[list[t]] <= split;
  }
};

}  // namespace pruned
}  // namespace dulmet
