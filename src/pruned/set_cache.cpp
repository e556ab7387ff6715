#include "pruned/set_cache.h"

#include <algorithm>

namespace dulmet {
namespace pruned {
namespace {
std::uint64_t key_of(int levels, std::uint64_t hash) {
  return hash ^ (static_cast<std::uint64_t>(levels) * 0xD6E8FEB86659FD93ULL);
}
// Rough cost of one index node of the hash map.
constexpr std::size_t kIndexBytes = 48;
}  // namespace

const SetCache::Entry* SetCache::locate(int levels, const int* list, int n,
                                        std::uint64_t hash) const {
  auto range = index_.equal_range(key_of(levels, hash));
  for (auto it = range.first; it != range.second; ++it) {
    const Entry& e = entries_[it->second];
    if (e.n == n && e.levels == levels && e.hash == hash &&
        std::equal(list, list + n, objects_.begin() + e.offset))
      return &e;
  }
  return nullptr;
}

SetCache::Entry* SetCache::locate(int levels, const int* list, int n, std::uint64_t hash) {
  return const_cast<Entry*>(static_cast<const SetCache*>(this)->locate(levels, list, n, hash));
}

const Outcome* SetCache::find(int levels, const int* list, int n, std::uint64_t hash) const {
  const Entry* e = locate(levels, list, n, hash);
  return e ? &e->outcome : nullptr;
}

void SetCache::store(int levels, const int* list, int n, std::uint64_t hash, const Outcome& o,
                     bool always) {
  if (Entry* e = locate(levels, list, n, hash)) {
    if (always || o.kind == Outcome::exact) {
      e->outcome = o;
    } else if (e->outcome.kind == Outcome::lower && o.value > e->outcome.value) {
      e->outcome.value = o.value;
    }
    return;
  }
  const std::size_t cost = sizeof(Entry) + kIndexBytes + sizeof(int) * static_cast<std::size_t>(n);
  if (!always && bytes_ + cost > budget_) return;
  bytes_ += cost;
  const std::int64_t offset = static_cast<std::int64_t>(objects_.size());
  objects_.insert(objects_.end(), list, list + n);
  index_.emplace(key_of(levels, hash), static_cast<std::uint32_t>(entries_.size()));
  entries_.push_back(Entry{hash, offset, n, levels, o});
}

}  // namespace pruned
}  // namespace dulmet
