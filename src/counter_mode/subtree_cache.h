// Results of searched subtrees, keyed by level and object list. Below the
// levels that poll the hooks a subtree's whole effect (its outputs, the
// counters it adds and the deepest leaf level it reaches) depends on
// nothing else, so a hit replays it exactly. When the budget is spent the
// cache stops taking entries; that only costs time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "search/block_arena.h"

namespace dulmet {

struct SubtreeEffect {
  std::uint32_t nn = 0, ns = 0, nst = 0;  // counter deltas, modulo 2^32 like the counters
  int reach = 0;                          // deepest level + 1 of a leaf inside
};

class SubtreeCache {
 public:
  // A colliding hash gives every key the same hash, so that the stored
  // lists alone tell entries apart (for tests).
  explicit SubtreeCache(std::size_t budget_bytes, bool colliding_hash = false);
  SubtreeCache(const SubtreeCache&) = delete;
  SubtreeCache& operator=(const SubtreeCache&) = delete;

  struct Entry {
    const double* values;  // `nvalues` doubles of outputs
    SubtreeEffect effect;
  };

  // `tag` separates subproblems that share a list (e.g. a leaf budget).
  bool find(int level, int tag, int n, const int* list, Entry& out) const;
  void insert(int level, int tag, int n, const int* list, const double* values, int nvalues,
              const SubtreeEffect& effect);
  std::size_t entries() const { return count_; }

 private:
  struct Slot {
    std::uint64_t hash = 0;
    std::int32_t level = 0, tag = 0, n = 0, nvalues = 0;
    const int* list = nullptr;
    const double* values = nullptr;
    SubtreeEffect effect;
  };
  std::uint64_t hash_of(int level, int tag, int n, const int* list) const;
  void* take(std::size_t bytes);
  void grow();

  std::size_t budget_, used_ = 0, count_ = 0;
  std::vector<Slot> slots_;
  BlockArena arena_;
  bool full_ = false;
  bool colliding_ = false;
};

}  // namespace dulmet
