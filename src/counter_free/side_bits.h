// The two sides of a node's splits on two-valued data as bit sets over all
// objects, so that a split's hashes, cached bounds and similarity bounds
// cost a pass over the node's words, not over its objects: most splits are
// ruled out by those bounds alone. Each level holds its node and the sides
// of the split tried there, within the words the node spans.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "counter_free/context.h"
#include "counter_free/depth2.h"
#include "counter_free/popcount.h"
#include "counter_free/set_cache.h"

namespace dulmet {
namespace counter_free {

class SideBits {
 public:
  explicit SideBits(const Context& c)
      : words_((static_cast<std::size_t>(c.n) + 63) / 64) {
    hardware_ = popcount_in_hardware();
    if (!c.two_valued) return;
    low_.assign(static_cast<std::size_t>(c.p) * words_, 0);
    for (int q = 0; q < c.p; ++q) {
      const int* col = c.column(q);
      std::uint64_t* low = low_.data() + static_cast<std::size_t>(q) * words_;
      for (int o = 0; o < c.n; ++o)
        if (col[o] == c.low[q]) low[o >> 6] |= std::uint64_t{1} << (o & 63);
    }
  }

  // Room for levels 0..count-1, made before any level is used.
  void reserve(int count) { at(count - 1); }

  // The node at `level` holds these objects (ascending).
  void node(int level, const int* list, int n) {
    Level& l = levels_[level];
    std::fill(l.node.begin() + l.first, l.node.begin() + l.last, 0);
    l.first = n > 0 ? static_cast<std::size_t>(list[0]) >> 6 : 0;
    l.last = n > 0 ? (static_cast<std::size_t>(list[n - 1]) >> 6) + 1 : 0;
    for (int t = 0; t < n; ++t) l.node[list[t] >> 6] |= std::uint64_t{1} << (list[t] & 63);
  }

  // The sides of predictor q's split at `level`: side 1 its low value.
  // Returns the objects of side 1.
  int split(int level, int q) {
    Level& l = levels_[level];
    const std::uint64_t* low = low_.data() + static_cast<std::size_t>(q) * words_;
    for (std::size_t w = l.first; w < l.last; ++w) {
      l.side[1][w] = l.node[w] & low[w];
      l.side[0][w] = l.node[w] & ~low[w];
    }
    return common_count(l.node.data(), low, l.first, l.last);
  }

  const std::uint64_t* side(int level, int s) const { return levels_[level].side[s].data(); }
  std::size_t first(int level) const { return levels_[level].first; }
  std::size_t last(int level) const { return levels_[level].last; }

  std::uint64_t hash(int level, int s, int count) const {
    const Level& l = levels_[level];
    return hash_bits(l.side[s].data(), l.first, l.last, count);
  }

  // Marks each object of the node by its side (1 for side 1).
  void mark(int level, const int* list, int n, unsigned char* marks) const {
    const std::uint64_t* one = levels_[level].side[1].data();
    for (int t = 0; t < n; ++t) marks[list[t]] = (one[list[t] >> 6] >> (list[t] & 63)) & 1;
  }

  // Side s of the split at `level`, searched with `levels` split levels, has
  // an optimum of at least `value`.
  void remember(int level, int s, int levels, double value, int count) {
    Level& l = levels_[level];
    Recent& m = l.recent[s];
    std::fill(m.bits.begin() + m.first, m.bits.begin() + m.last, 0);
    std::copy(l.side[s].begin() + l.first, l.side[s].begin() + l.last, m.bits.begin() + l.first);
    m.first = l.first;
    m.last = l.last;
    m.levels = levels;
    m.value = value;
    m.count = count;
  }

  // Objects of the side remembered at (level, r) outside side s now.
  struct Known {
    int levels;
    double value;
    int missing;
  };
  Known recent(int level, int r, int s) const {
    const Level& l = levels_[level];
    const Recent& m = l.recent[r];
    const std::size_t from = std::max(m.first, l.first), to = std::min(m.last, l.last);
    const int common = from < to ? common_count(m.bits.data(), l.side[s].data(), from, to) : 0;
    return Known{m.levels, m.value, m.count - common};
  }

 private:
  // Members of both a and b within words first..last-1.
  int common_count(const std::uint64_t* a, const std::uint64_t* b, std::size_t first,
                   std::size_t last) const;
  bool hardware_ = false;  // the processor counts bits in one instruction

  struct Recent {
    std::vector<std::uint64_t> bits;
    std::size_t first = 0, last = 0;
    int levels = -1, count = 0;
    double value = 0.0;
  };
  struct Level {
    std::vector<std::uint64_t> node, side[2];
    std::size_t first = 0, last = 0;
    Recent recent[2];
  };

  Level& at(int level) {
    while (static_cast<int>(levels_.size()) <= level) {
      levels_.emplace_back();
      Level& l = levels_.back();
      l.node.assign(words_, 0);
      l.side[0].assign(words_, 0);
      l.side[1].assign(words_, 0);
      l.recent[0].bits.assign(words_, 0);
      l.recent[1].bits.assign(words_, 0);
    }
    return levels_[level];
  }

  std::size_t words_;
  std::vector<std::uint64_t> low_;  // by predictor: the objects at its low value
  std::vector<Level> levels_;
};

}  // namespace counter_free
}  // namespace dulmet
