// Solved subtrees of the size-limited tree search, keyed by object set,
// levels left and leaf budget. A subtree below the root depends on nothing
// else, so an entry is either its exact risk and tree or a proven lower
// bound of its risk (from a search cut short by an upper bound). Object
// sets are kept packed (packed_sets.h). When the budget is spent the cache
// stops taking new object sets; that only costs time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "counter_free/packed_sets.h"
#include "search/block_arena.h"

namespace dulmet {
namespace counter_free {

// An object set as the search meets it: an ascending list and its hash
// (hash_objects of set_cache.h).
struct ObjectSet {
  int n;
  const int* list;
  std::uint64_t hash;
};

struct SizeResult {
  std::int32_t levels = 0, budget = 0;
  bool exact = false;
  int nodecount = 0;
  double value = 0.0;           // exact: the risk; otherwise a lower bound
  const double* slots = nullptr;  // exact: the tree, nodecount slots
};

class SizeCache {
 public:
  // Objects are numbered below `universe`.
  SizeCache(std::size_t budget_bytes, int universe) : budget_(budget_bytes), sets_(universe) {}
  SizeCache(const SizeCache&) = delete;
  SizeCache& operator=(const SizeCache&) = delete;

  // The entry of (set, levels, budget), or null.
  const SizeResult* find(const ObjectSet& set, int levels, int budget) const;
  // The largest risk or lower bound kept for (set, l, b) with l >= levels
  // and b >= budget, 0 when none: with more levels or leaves a subtree can
  // only do as well or better, so where every kept risk is the least of
  // its admissible trees this bounds (set, levels, budget) from below.
  double bound_from_larger(const ObjectSet& set, int levels, int budget) const;
  // Records an exact result (risk and tree) or raises a lower bound.
  void keep_exact(const ObjectSet& set, int levels, int budget, double risk, const double* slots,
                  int nodecount);
  void keep_bound(const ObjectSet& set, int levels, int budget, double bound);

 private:
  struct Record {
    int n;
    PackedSet set;
    std::vector<SizeResult> results;
  };
  Record* record_of(const ObjectSet& set) const;
  Record* add_record(const ObjectSet& set);
  SizeResult* result_of(const ObjectSet& set, int levels, int budget);
  void* take(std::size_t bytes);

  std::size_t budget_, used_ = 0;
  PackedSets sets_;
  std::unordered_map<std::uint64_t, std::unique_ptr<Record>> records_;
  BlockArena arena_;
};

}  // namespace counter_free
}  // namespace dulmet
