// Whole numbers at places 0..size-1, all raised or lowered from a place to
// the end at once, with the least and the largest of them at any time. The
// places come in blocks of one cache line, held as they are; a binary tree
// over the blocks holds each subtree's extremes, its own addition
// included. One addition rewrites the rest of one block and walks one
// path, whose lower nodes are few enough to stay in cache.
#pragma once
#include <algorithm>
#include <cstdint>

namespace dulmet {
namespace counter_free {

struct ExtremesNode {
  std::int32_t lo, hi, add;
};

class SuffixExtremes {
 public:
  static constexpr int kBlock = 16;
  // Cells a tree over `places` needs (a power of two, at least kBlock).
  static std::size_t nodes_for(int places) { return 2 * static_cast<std::size_t>(places / kBlock); }

  // Over `nodes` (nodes_for cells) and `values` (`places` cells); all zero.
  void attach(ExtremesNode* nodes, std::int32_t* values, int places) {
    nodes_ = nodes;
    values_ = values;
    blocks_ = places / kBlock;
    std::fill(nodes, nodes + nodes_for(places), ExtremesNode{0, 0, 0});
    std::fill(values, values + places, 0);
  }

  // Adds x to every place from `place` on.
  void add_from(int place, int x) {
    const int block = place / kBlock;
    std::int32_t* v = values_ + static_cast<std::int64_t>(block) * kBlock;
    for (int j = place % kBlock; j < kBlock; ++j) v[j] += x;
    std::int32_t lo = v[0], hi = v[0];
    for (int j = 1; j < kBlock; ++j) {
      lo = std::min(lo, v[j]);
      hi = std::max(hi, v[j]);
    }
    ExtremesNode* t = nodes_;
    int at = block + blocks_;
    t[at].lo = lo + t[at].add;
    t[at].hi = hi + t[at].add;
    for (; at > 1; at >>= 1) {
      // A left child's sibling lies wholly after the place.
      if (!(at & 1)) raise(t[at + 1], x);
      const ExtremesNode& l = t[at & ~1];
      const ExtremesNode& r = t[at | 1];
      ExtremesNode& up = t[at >> 1];
      up.lo = std::min(l.lo, r.lo) + up.add;
      up.hi = std::max(l.hi, r.hi) + up.add;
    }
  }

  std::int32_t least() const { return nodes_[1].lo; }
  std::int32_t largest() const { return nodes_[1].hi; }

 private:
  static void raise(ExtremesNode& node, int x) {
    node.lo += x;
    node.hi += x;
    node.add += x;
  }
  ExtremesNode* nodes_ = nullptr;
  std::int32_t* values_ = nullptr;
  int blocks_ = 1;
};

}  // namespace counter_free
}  // namespace dulmet
