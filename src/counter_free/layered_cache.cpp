/*
 * Sends each call by its split levels: cheap results to two generations, the others to the one
 * deep store. Cheap lookups try the younger generation, then the older; cheap stores go to the
 * younger alone. When that refuses an entry, the generations rotate, and what find has not copied
 * forward by the next rotation is lost.
 */
#include "counter_free/layered_cache.h"

#include <algorithm>

namespace dulmet {
namespace counter_free {

// The generation budget reads layered_, so layered_ must stay declared before it. A cheap budget
// of 100 under a larger whole gives each generation 50.
LayeredCache::LayeredCache(std::size_t budget_bytes, int universe, std::size_t cheap_budget_bytes)
    : universe_(universe),
      layered_(cheap_budget_bytes < budget_bytes),
      generation_budget_(layered_ ? cheap_budget_bytes / 2 : 0),
      deep_(budget_bytes, universe),
      young_(std::make_unique<SetCache>(generation_budget_, universe)),
      old_(std::make_unique<SetCache>(0, universe)) {}

const Outcome* LayeredCache::find(int levels, const int* list, int n, std::uint64_t hash) {
  if (!cheap(levels)) return deep_.find(levels, list, n, hash);
  if (const Outcome* o = young_->find(levels, list, n, hash)) return o;
  const Outcome* o = old_->find(levels, list, n, hash);
  if (!o) return nullptr;
  // Copied out first: the store may drop the generation that holds it.
  promoted_ = *o;
  store_young(levels, list, n, hash, promoted_);
  return &promoted_;
}

// Promotes nothing, being const: a hit in the older generation still goes at the next rotation.
const Outcome* LayeredCache::find_bits(int levels, const std::uint64_t* bits, std::size_t first,
                                       std::size_t last, int n, std::uint64_t hash) const {
  if (!cheap(levels)) return deep_.find_bits(levels, bits, first, last, n, hash);
  if (const Outcome* o = young_->find_bits(levels, bits, first, last, n, hash)) return o;
  return old_->find_bits(levels, bits, first, last, n, hash);
}

void LayeredCache::store(int levels, const int* list, int n, std::uint64_t hash,
                         const Outcome& o) {
  if (cheap(levels)) store_young(levels, list, n, hash, o);
  else deep_.store(levels, list, n, hash, o);
}

// A full younger generation becomes the older one, whose entries go.
void LayeredCache::store_young(int levels, const int* list, int n, std::uint64_t hash,
                               const Outcome& o) {
  // An empty generation that refuses an entry would refuse it after rotating too, at the cost of
  // the older entries.
  if (young_->store(levels, list, n, hash, o) || young_->bytes() == 0) return;
  old_ = std::move(young_);
  young_ = std::make_unique<SetCache>(generation_budget_, universe_);
  young_->store(levels, list, n, hash, o);
}

}  // namespace counter_free
}  // namespace dulmet
