// Solved subproblems shared by the engines of one threaded search: the
// object-set cache cut into shards by hash, each behind its own lock, so
// that threads rarely wait on each other. Each shard starts with a block of
// entries, so there are only about twice as many shards as threads. Entries are copied out, since
// another thread may move them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "counter_free/layered_cache.h"
#include "counter_free/set_cache.h"

namespace dulmet {
namespace counter_free {

class SharedCache {
 public:
  // `objects`: the number of objects of the data, as SetCache takes it;
  // `threads`: how many engines share it, which sets the number of shards;
  // `cheap_budget_bytes`: LayeredCache's budget of results of few levels.
  SharedCache(std::size_t budget_bytes, int objects, int threads,
              std::size_t cheap_budget_bytes = static_cast<std::size_t>(-1));

  // The entry of (levels, set) into `*out`; false when there is none.
  bool find(int levels, const int* list, int n, std::uint64_t hash, Outcome* out) const;
  // The same for a set given as bits (SetCache::find_bits).
  bool find_bits(int levels, const std::uint64_t* bits, std::size_t first, std::size_t last, int n,
                 std::uint64_t hash, Outcome* out) const;
  void store(int levels, const int* list, int n, std::uint64_t hash, const Outcome& o);

 private:
  struct Shard {
    Shard(std::size_t budget, int objects, std::size_t cheap_budget)
        : cache(budget, objects, cheap_budget) {}
    mutable std::mutex lock;
    mutable LayeredCache cache;
  };
  Shard& shard(int levels, std::uint64_t hash) const;

  std::vector<std::unique_ptr<Shard>> shards_;
  int shard_bits_;
};

}  // namespace counter_free
}  // namespace dulmet
