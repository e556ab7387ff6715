/*
 * Stores search results in an open-addressing hash table with linear probing, whose slots point to
 * copies of the object list and the values in an arena. insert() makes room first, then copies,
 * and fills a slot last, so a failed allocation leaves no half-written entry. find() compares the
 * whole key, so a shared hash costs time but never gives a wrong answer. Entries are never
 * removed, and once full_ is set nothing more is stored.
 */
#include "counter_mode/subtree_cache.h"

#include <cstring>
#include <new>

namespace dulmet {
namespace {
inline std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  return h;
}
}  // namespace

SubtreeCache::SubtreeCache(std::size_t budget_bytes, bool colliding_hash)
    : budget_(budget_bytes), colliding_(colliding_hash) {}

std::uint64_t SubtreeCache::hash_of(int level, int tag, int n, const int* list) const {
  if (colliding_) return 1;
  // The fields may overlap when large, which only adds collisions. The tag goes through 32 bits so
  // that a negative one does not spread its sign over the level.
  std::uint64_t h = mix((static_cast<std::uint64_t>(level) << 40) ^
                        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(tag)) << 20) ^
                        static_cast<std::uint32_t>(n));
  for (int t = 0; t < n; ++t) h = (h ^ static_cast<std::uint32_t>(list[t])) * 0x100000001b3ULL;
  return mix(h) | 1;  // 0 marks a free slot
}

bool SubtreeCache::find(int level, int tag, int n, const int* list, Entry& out) const {
  if (slots_.empty()) return false;
  const std::uint64_t h = hash_of(level, tag, n, list);
  const std::size_t mask = slots_.size() - 1;
  // Ends because insert() keeps at least half the slots free.
  for (std::size_t s = h & mask;; s = (s + 1) & mask) {
    const Slot& slot = slots_[s];
    if (slot.hash == 0) return false;
    if (slot.hash == h && slot.level == level && slot.tag == tag && slot.n == n &&
        std::memcmp(slot.list, list, sizeof(int) * static_cast<std::size_t>(n)) == 0) {
      out = {slot.values, slot.effect};
      return true;
    }
  }
}

// Out of memory is a full cache here: nullptr, and the caller stops storing.
void* SubtreeCache::take(std::size_t bytes) {
  const std::size_t held = arena_.bytes();
  void* p = arena_.take(bytes);
  used_ += arena_.bytes() - held;
  return p;
}

void SubtreeCache::grow() {
  std::vector<Slot> old;
  old.swap(slots_);
  // The size stays a power of two, which the masks rely on.
  slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.hash == 0) continue;
    std::size_t s = slot.hash & mask;
    while (slots_[s].hash != 0) s = (s + 1) & mask;
    slots_[s] = slot;
  }
}

// Does not look for an equal key, so call it only after find() has missed.
void SubtreeCache::insert(int level, int tag, int n, const int* list, const double* values,
                          int nvalues, const SubtreeEffect& effect) {
  if (full_) return;
  const std::size_t bytes = sizeof(int) * static_cast<std::size_t>(n) +
                            sizeof(double) * static_cast<std::size_t>(nvalues);
  // Charges the table at its next size, so that growing stays within the budget.
  const std::size_t table_bytes = sizeof(Slot) * (slots_.empty() ? 1024 : 2 * slots_.size());
  if (used_ + bytes + table_bytes > budget_) {
    full_ = true;
    return;
  }
  try {
    // With 1024 slots the 513th entry makes the table grow, as 1026 > 1024.
    if (2 * (count_ + 1) > slots_.size()) grow();
  } catch (const std::bad_alloc&) {
    full_ = true;
    return;
  }
  double* stored_values = static_cast<double*>(take(sizeof(double) * nvalues));
  int* stored_list = static_cast<int*>(take(sizeof(int) * static_cast<std::size_t>(n)));
  if (!stored_values || !stored_list) {
    full_ = true;
    return;
  }
  std::memcpy(stored_values, values, sizeof(double) * static_cast<std::size_t>(nvalues));
  std::memcpy(stored_list, list, sizeof(int) * static_cast<std::size_t>(n));
  const std::uint64_t h = hash_of(level, tag, n, list);
  const std::size_t mask = slots_.size() - 1;
  std::size_t s = h & mask;
  while (slots_[s].hash != 0) s = (s + 1) & mask;
  slots_[s] = Slot{h, level, tag, n, nvalues, stored_list, stored_values, effect};
  ++count_;
}

}  // namespace dulmet
