// One node of the sums-of-squares search: its ascending object list (the
// order its leaf risk is summed in), its objects in every predictor's value
// order (split stably from the parent's), and a side mark per object for
// the split being tried.
#pragma once
#include <cstdint>
#include <vector>

#include "counter_free/squares_data.h"

namespace dulmet {
namespace counter_free {

struct SquaresFrame {
  int n = 0;
  std::vector<int> list;
  std::vector<int> orders;          // p runs of n objects
  std::vector<unsigned char> left;  // by object: 1 when the current split sends it left
  bool ordered = true;              // the value orders are filled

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
      const int* col = d.column(q);
      if (ordered) {
        if (col[sorted(q)[0]] != col[sorted(q)[n - 1]]) return false;
        continue;
      }
      for (int t = 1; t < n; ++t)
        if (col[list[t]] != col[list[0]]) return false;
    }
    return true;
  }

  void fill_root(const SquaresData& d) {
    reserve(d, d.n);
    n = d.n;
    ordered = true;
    for (int o = 0; o < n; ++o) list[o] = o;
    std::copy(d.order.begin(), d.order.end(), orders.begin());
  }

  // Without `with_orders` only the object list is filled: for a node whose
  // solver reads no value order.
  void fill_child(const SquaresData& d, const SquaresFrame& parent, unsigned char side,
                  bool with_orders = true) {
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
    ordered = with_orders;
    if (!with_orders) return;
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

  // Marks the sides of the split of predictor q at `split` (largest value
  // left, or the subset index of an unordered predictor).
  void mark(const SquaresData& d, int q, int split) {
    const int* col = d.column(q);
    for (int t = 0; t < n; ++t) left[list[t]] = d.goes_left(q, col[list[t]], split);
  }
};

}  // namespace counter_free
}  // namespace dulmet
