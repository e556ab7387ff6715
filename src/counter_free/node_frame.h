// One node of the search as the counter-free engines hold it: its ascending
// object list, its objects in every predictor's value order (split stably
// from the parent's, never sorted again), its class counts, and a side mark
// per object for the split being tried.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "counter_free/context.h"

namespace dulmet {
namespace counter_free {

struct NodeFrame {
  int n = 0;
  std::vector<int> list;     // n objects, ascending
  std::vector<int> orders;   // p runs of n objects, run q in predictor q's value order
  std::vector<int> total;    // class counts, width cells
  std::vector<unsigned char> left;  // by object: 1 when the current split sends it left

  const int* sorted(int q) const { return orders.data() + static_cast<std::int64_t>(q) * n; }

  void reserve(const Context& c, int count) {
    if (list.size() < static_cast<std::size_t>(count)) list.resize(count);
    const std::size_t cells = c.two_valued ? 0 : static_cast<std::size_t>(count) * c.p;
    if (orders.size() < cells) orders.resize(cells);
    total.resize(c.width);
    if (left.size() != static_cast<std::size_t>(c.n)) left.assign(c.n, 0);
  }

  void count_classes(const Context& c) {
    std::fill(total.begin(), total.end(), 0);
    for (int t = 0; t < n; ++t) {
      const int* r = c.row(list[t]);
      for (int k = 0; k < c.ndep; ++k) ++total[r[k]];
    }
  }

  // No predictor takes two values here: the candidate total is zero.
  bool constant(const Context& c) const {
    for (int q = 0; q < c.p; ++q) {
      const int* col = c.column(q);
      const int first = col[list[0]];
      for (int t = 1; t < n; ++t)
        if (col[list[t]] != first) return false;
    }
    return true;
  }

  // This frame becomes a copy of `other`, another engine's node.
  void copy_from(const Context& c, const NodeFrame& other) {
    reserve(c, other.n);
    n = other.n;
    std::copy(other.list.begin(), other.list.begin() + n, list.begin());
    if (!c.two_valued)
      std::copy(other.orders.begin(), other.orders.begin() + static_cast<std::int64_t>(n) * c.p,
                orders.begin());
    std::copy(other.total.begin(), other.total.end(), total.begin());
  }

  // This frame becomes the root: every object, the context's orders.
  void fill_root(const Context& c) {
    reserve(c, c.n);
    n = c.n;
    for (int o = 0; o < n; ++o) list[o] = o;
    if (!c.two_valued) std::copy(c.order.begin(), c.order.end(), orders.begin());
    count_classes(c);
  }

  // This frame becomes one side of `parent`'s marked split; the orders are
  // split stably, so they stay in value order. Two-valued data need none.
  void fill_child(const Context& c, const NodeFrame& parent, unsigned char side) {
    if (c.two_valued) {
      // No orders to split: one pass, each object written and kept by its side.
      reserve(c, parent.n);
      int* to = list.data();
      for (int t = 0; t < parent.n; ++t) {
        const int o = parent.list[t];
        *to = o;
        to += parent.left[o] == side;
      }
      n = static_cast<int>(to - list.data());
      count_classes(c);
      return;
    }
    int count = 0;
    for (int t = 0; t < parent.n; ++t) count += parent.left[parent.list[t]] == side;
    reserve(c, count);
    n = count;
    int* to = list.data();
    for (int t = 0; t < parent.n; ++t)
      if (parent.left[parent.list[t]] == side) *to++ = parent.list[t];
    for (int q = 0; q < c.p && !c.two_valued; ++q) {
      const int* from = parent.sorted(q);
      int* out = orders.data() + static_cast<std::int64_t>(q) * n;
      for (int t = 0; t < parent.n; ++t)
        if (parent.left[from[t]] == side) *out++ = from[t];
    }
    count_classes(c);
  }
};

}  // namespace counter_free
}  // namespace dulmet
