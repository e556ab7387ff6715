// The depth engine's object-set cache: deeper results in one SetCache under
// the whole budget, results of at most two split levels apart in two
// generations under a budget of their own. Those make up nearly all entries
// of a deep search and grow without end; turned away once their budget is
// spent they cost much time to find again, so the older generation is
// dropped instead and the younger takes its place: the entries still met
// stay, as a lookup that finds one in the older generation copies it into
// the younger.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "counter_free/set_cache.h"

namespace dulmet {
namespace counter_free {

class LayeredCache {
 public:
  static constexpr int kCheapLevels = 2;

  // `universe`: objects are numbered 0..universe-1; `cheap_budget_bytes`:
  // what both generations of results of few levels take at most. One not
  // below `budget_bytes` leaves every result in the one SetCache.
  LayeredCache(std::size_t budget_bytes, int universe, std::size_t cheap_budget_bytes);

  // As SetCache's; a result found in the older generation is copied into
  // the younger, and the pointer holds until the next call.
  const Outcome* find(int levels, const int* list, int n, std::uint64_t hash);
  const Outcome* find_bits(int levels, const std::uint64_t* bits, std::size_t first,
                           std::size_t last, int n, std::uint64_t hash) const;
  void store(int levels, const int* list, int n, std::uint64_t hash, const Outcome& o);
  // What all entries take, as the budgets count them; of that, the two
  // generations of results of few levels.
  std::size_t bytes() const { return deep_.bytes() + cheap_bytes(); }
  std::size_t cheap_bytes() const { return young_->bytes() + old_->bytes(); }

 private:
  bool cheap(int levels) const { return layered_ && levels <= kCheapLevels; }
  void store_young(int levels, const int* list, int n, std::uint64_t hash, const Outcome& o);

  int universe_;
  bool layered_;
  std::size_t generation_budget_;
  SetCache deep_;
  std::unique_ptr<SetCache> young_, old_;
  Outcome promoted_;
};

}  // namespace counter_free
}  // namespace dulmet
