// Numbers at places 0..size-1, all raised or lowered from a place to the
// end at once, with the least and the largest of them at any time. The
// places come in blocks of one cache line, held as they are; a binary tree
// over the blocks holds each subtree's extremes, its own addition
// included. One addition rewrites the rest of one block and walks one
// path, whose lower nodes are few enough to stay in cache.
#pragma once
#include <algorithm>
#include <cstdint>

namespace dulmet {
namespace counter_free {

template <typename Value>
struct BasicExtremesNode {
  Value lo, hi, add;
};

// Whole numbers are exact; doubles carry the roundings of their additions,
// each at most the unit roundoff of the largest partial sum.
template <typename Value>
class BasicSuffixExtremes {
 public:
  using Node = BasicExtremesNode<Value>;
  static constexpr int kBlock = 16;
  // Cells a tree over `places` needs (a power of two, at least kBlock).
  static std::size_t nodes_for(int places) { return 2 * static_cast<std::size_t>(places / kBlock); }

  // Over `nodes` (nodes_for cells) and `values` (`places` cells); all zero.
  void attach(Node* nodes, Value* values, int places) {
    nodes_ = nodes;
    values_ = values;
    blocks_ = places / kBlock;
    std::fill(nodes, nodes + nodes_for(places), Node{0, 0, 0});
    std::fill(values, values + places, 0);
  }

  // Adds x to every place from `place` on.
  void add_from(int place, Value x) {
    const int block = place / kBlock;
    Value* v = values_ + static_cast<std::int64_t>(block) * kBlock;
    for (int j = place % kBlock; j < kBlock; ++j) v[j] += x;
    Value lo = v[0], hi = v[0];
    for (int j = 1; j < kBlock; ++j) {
      lo = std::min(lo, v[j]);
      hi = std::max(hi, v[j]);
    }
    Node* t = nodes_;
    int at = block + blocks_;
    t[at].lo = lo + t[at].add;
    t[at].hi = hi + t[at].add;
    for (; at > 1; at >>= 1) {
      // A left child's sibling lies wholly after the place.
      if (!(at & 1)) raise(t[at + 1], x);
      const Node& l = t[at & ~1];
      const Node& r = t[at | 1];
      Node& up = t[at >> 1];
      up.lo = std::min(l.lo, r.lo) + up.add;
      up.hi = std::max(l.hi, r.hi) + up.add;
    }
  }

  Value least() const { return nodes_[1].lo; }
  Value largest() const { return nodes_[1].hi; }

 private:
  static void raise(Node& node, Value x) {
    node.lo += x;
    node.hi += x;
    node.add += x;
  }
  Node* nodes_ = nullptr;
  Value* values_ = nullptr;
  int blocks_ = 1;
};

using ExtremesNode = BasicExtremesNode<std::int32_t>;
using SuffixExtremes = BasicSuffixExtremes<std::int32_t>;

}  // namespace counter_free
}  // namespace dulmet
