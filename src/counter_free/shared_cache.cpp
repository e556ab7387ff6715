/*
 * Sends each lookup and store to one shard chosen from the hash and levels, and works on it under
 * that shard's lock. Calls for the same key meet in the same shard, so threads can find each
 * other's outcomes.
 */
#include "counter_free/shared_cache.h"

namespace dulmet {
namespace counter_free {
namespace {
constexpr int kMostShardBits = 6;
}  // namespace

// Shards double from 2 until there are two per thread, up to 64: 5 threads give 16. Each takes an
// equal part of both budgets, rounded down.
SharedCache::SharedCache(std::size_t budget_bytes, int objects, int threads,
                         std::size_t cheap_budget_bytes)
    : shard_bits_(1) {
  while (shard_bits_ < kMostShardBits && (1 << shard_bits_) < 2 * threads) ++shard_bits_;
  const std::size_t shards = std::size_t{1} << shard_bits_;
  for (std::size_t s = 0; s < shards; ++s)
    shards_.push_back(
        std::make_unique<Shard>(budget_bytes / shards, objects, cheap_budget_bytes / shards));
}

SharedCache::Shard& SharedCache::shard(int levels, std::uint64_t hash) const {
  const std::uint64_t mixed = (hash + static_cast<std::uint64_t>(levels)) * 0x9E3779B97F4A7C15ULL;
  // The top bits pick the shard; having at least one shard bit keeps the shift below 64, where it
  // is defined.
  return *shards_[mixed >> (64 - shard_bits_)];
}

bool SharedCache::find(int levels, const int* list, int n, std::uint64_t hash,
                       Outcome* out) const {
  Shard& s = shard(levels, hash);
  std::lock_guard<std::mutex> hold(s.lock);
  const Outcome* known = s.cache.find(levels, list, n, hash);
  // Copied while the lock is still held; on a miss `*out` stays as it was.
  if (known) *out = *known;
  return known != nullptr;
}

bool SharedCache::find_bits(int levels, const std::uint64_t* bits, std::size_t first,
                            std::size_t last, int n, std::uint64_t hash, Outcome* out) const {
  Shard& s = shard(levels, hash);
  std::lock_guard<std::mutex> hold(s.lock);
  const Outcome* known = s.cache.find_bits(levels, bits, first, last, n, hash);
  if (known) *out = *known;
  return known != nullptr;
}

void SharedCache::store(int levels, const int* list, int n, std::uint64_t hash,
                        const Outcome& o) {
  Shard& s = shard(levels, hash);
  std::lock_guard<std::mutex> hold(s.lock);
  s.cache.store(levels, list, n, hash, o);
}

}  // namespace counter_free
}  // namespace dulmet
