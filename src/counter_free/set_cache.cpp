/*
 * Finds and records search outcomes by set and levels through a hash index whose slots hold entry
 * numbers. Lookups run through probe, which tests the cheap fields before the packed set. Storing
 * first tries to improve a matching entry; otherwise it packs the set, charges its bytes, fills an
 * entry and only then indexes it. Entries sit in blocks that stay put, while the index is rebuilt
 * from them as it grows. A set must come with the same hash in every call.
 */
#include "counter_free/set_cache.h"

#include <algorithm>
#include <limits>

namespace dulmet {
namespace counter_free {
namespace {
// The odd multiplier gives one set a different key for each level count.
std::uint64_t key_of(int levels, std::uint64_t hash) {
  return hash ^ (static_cast<std::uint64_t>(levels) * 0xD6E8FEB86659FD93ULL);
}
// The first slot of a key: its high bits, which the finishing mix spreads.
std::size_t slot_of(std::uint64_t key) { return static_cast<std::size_t>(key >> 20); }
std::uint32_t tag_of(std::uint64_t key) { return static_cast<std::uint32_t>(key); }
// Most an entry costs in the index: an 8-byte slot, a quarter full at worst.
constexpr std::size_t kIndexBytes = 32;
// Slots hold the entry number plus one, so this cap keeps that sum from wrapping to 0, the empty
// mark.
constexpr std::uint32_t kMostEntries = std::numeric_limits<std::uint32_t>::max() - 1;
}  // namespace

template <class Same>
const SetCache::Entry* SetCache::probe(int levels, int n, std::uint64_t hash, Same same) const {
  if (index_.empty()) return nullptr;
  const std::uint64_t key = key_of(levels, hash);
  const std::uint32_t tag = tag_of(key);
  // Ends at an empty slot, which exists because the index is at most half full.
  for (std::size_t at = slot_of(key) & index_mask_; index_[at].entry; at = (at + 1) & index_mask_) {
    if (index_[at].tag != tag) continue;
    const Entry& e = entry(index_[at].entry - 1);
    if (e.hash == hash && e.n == n && e.levels == levels && same(PackedSet{e.set, e.as_bits}))
      return &e;
  }
  return nullptr;
}

const Outcome* SetCache::find(int levels, const int* list, int n, std::uint64_t hash) const {
  const Entry* e =
      probe(levels, n, hash, [&](const PackedSet& s) { return sets_.equals(s, n, list); });
  return e ? &e->outcome : nullptr;
}

const Outcome* SetCache::find_bits(int levels, const std::uint64_t* bits, std::size_t first,
                                   std::size_t last, int n, std::uint64_t hash) const {
  const Entry* e = probe(levels, n, hash, [&](const PackedSet& s) {
    return sets_.equals_bits(s, n, bits, first, last);
  });
  return e ? &e->outcome : nullptr;
}

SetCache::Entry* SetCache::locate(int levels, const int* list, int n, std::uint64_t hash) {
  return const_cast<Entry*>(
      probe(levels, n, hash, [&](const PackedSet& s) { return sets_.equals(s, n, list); }));
}

// The table doubles before it is half full; the keys come from the
// entries, so the old table goes before the new one is made.
void SetCache::index_entry(std::uint32_t k) {
  // With 64 slots, entry 31 still fits (2 * 32 = 64); entry 32 gives 66, so the table grows to 128
  // and entries 0 to 31 are placed anew first.
  if (2 * (static_cast<std::size_t>(k) + 1) > index_.size()) {
    const std::size_t size = std::max<std::size_t>(64, 2 * index_.size());
    index_ = std::vector<Slot>();
    index_.assign(size, Slot{0, 0});
    index_mask_ = size - 1;
    for (std::uint32_t j = 0; j < k; ++j) place(key_of(entry(j).levels, entry(j).hash), j);
  }
  place(key_of(entry(k).levels, entry(k).hash), k);
}

void SetCache::place(std::uint64_t key, std::uint32_t k) {
  std::size_t at = slot_of(key) & index_mask_;
  while (index_[at].entry) at = (at + 1) & index_mask_;
  index_[at] = Slot{tag_of(key), k + 1};
}

SetCache::Entry& SetCache::add_entry() {
  static_assert(std::is_trivially_destructible<Entry>::value, "rooms are freed unvisited");
  if ((count_ >> kEntryShift) == entries_.size())
    entries_.emplace_back(new EntryRoom[std::size_t{1} << kEntryShift]);
  const std::uint32_t k = count_++;
  return *new (entries_[k >> kEntryShift][k & kEntryMask].bytes) Entry;
}

bool SetCache::store(int levels, const int* list, int n, std::uint64_t hash, const Outcome& o,
                     bool always) {
  if (Entry* e = locate(levels, list, n, hash)) {
    // A bound given without `always` leaves an exact outcome alone and can only raise an earlier
    // bound.
    if (always || o.kind == Outcome::exact) {
      e->outcome = o;
    } else if (e->outcome.kind == Outcome::lower && o.value > e->outcome.value) {
      e->outcome.value = o.value;
    }
    return true;
  }
  if (count_ == kMostEntries) return false;
  constexpr std::size_t kFixed = sizeof(Entry) + kIndexBytes;
  // A full cache turns sets away before writing them.
  if (!always && bytes_ + kFixed + 8 * sets_.least_units(n) > budget_) return false;
  std::size_t units = 0;
  const PackedSet s = sets_.put(list, n, &units);
  const std::size_t cost = kFixed + 8 * units;
  // The true cost is known only after packing; no entry points at the set yet, so it can be given
  // back.
  if (!always && bytes_ + cost > budget_) {
    sets_.take_back(units);
    return false;
  }
  // Forced entries can carry the count past the budget; it never falls, so later unforced new sets
  // are turned away.
  bytes_ += cost;
  Entry& e = add_entry();
  e.hash = hash;
  e.outcome = o;
  e.set = s.at;
  e.n = n;
  e.levels = static_cast<std::int16_t>(levels);
  e.as_bits = s.as_bits;
  // Last, because indexing reads the entry's hash and levels.
  index_entry(count_ - 1);
  return true;
}

}  // namespace counter_free
}  // namespace dulmet
