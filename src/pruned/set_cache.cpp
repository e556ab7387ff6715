/*
 * Stores search outcomes in an append-only entry table, with the member sets in two shared pools
 * and an open-addressed index on top. A lookup mixes levels into the set's hash, walks the index
 * from that key's slot and confirms a candidate by comparing the members themselves, so a hash
 * collision cannot return another set's outcome. A store goes through the same lookup first, which
 * keeps one entry per set and level count.
 */
#include "pruned/set_cache.h"

#include <algorithm>

namespace dulmet {
namespace pruned {
namespace {
std::uint64_t key_of(int levels, std::uint64_t hash) {
  return hash ^ (static_cast<std::uint64_t>(levels) * 0xD6E8FEB86659FD93ULL);
}
// The first slot of a key: its high bits, which the finishing mix spreads.
std::size_t slot_of(std::uint64_t key) { return static_cast<std::size_t>(key >> 20); }
// Most an entry costs in the index: a 16-byte slot, a quarter full at worst.
constexpr std::size_t kIndexBytes = 64;
}  // namespace

bool SetCache::holds(const Entry& e, const int* list) const {
  // The caller has already matched the sizes; equality here also needs both lists in the same
  // order.
  if (!e.as_bits) return std::equal(list, list + e.n, objects_.begin() + e.offset);
  const std::uint64_t* w = bits_.data() + e.offset;
  for (int t = 0; t < e.n; ++t)
    if (!((w[list[t] >> 6] >> (list[t] & 63)) & 1)) return false;
  return true;  // n distinct members, all in the set of n
}

// Both sets have e.n members: the entry's all among the query's is equality.
bool SetCache::holds_bits(const Entry& e, const std::uint64_t* bits, std::size_t first,
                          std::size_t last) const {
  if (e.as_bits) {
    const std::uint64_t* w = bits_.data() + e.offset;
    // Words outside first..last need no check: the query's n members lie inside the range, so an
    // entry of n members that agrees there has none left over elsewhere.
    for (std::size_t u = first; u < last; ++u)
      if (w[u] != bits[u]) return false;
    return true;
  }
  const int* list = objects_.data() + e.offset;
  for (int t = 0; t < e.n; ++t) {
    const std::size_t u = static_cast<std::size_t>(list[t]) >> 6;
    if (u < first || u >= last || !((bits[u] >> (list[t] & 63)) & 1)) return false;
  }
  return true;
}

const Outcome* SetCache::find_bits(int levels, const std::uint64_t* bits, std::size_t first,
                                   std::size_t last, int n, std::uint64_t hash) const {
  // Without a table there is no slot to probe. Otherwise the walk ends, since at least half the
  // slots stay empty.
  if (index_.empty()) return nullptr;
  const std::uint64_t key = key_of(levels, hash);
  for (std::size_t at = slot_of(key) & index_mask_; index_[at].entry; at = (at + 1) & index_mask_) {
    if (index_[at].key != key) continue;
    const Entry& e = entries_[index_[at].entry - 1];
    if (e.n == n && e.levels == levels && e.hash == hash && holds_bits(e, bits, first, last))
      return &e.outcome;
  }
  return nullptr;
}

// The table doubles before it is half full.
void SetCache::index_entry(std::uint64_t key, std::uint32_t entry) {
  // Entry numbers count from 0: with 64 slots, entry 32 gives 66 > 64 and the table grows to 128.
  // Slots hold the number plus one, so that 0 can mean empty.
  if (2 * (static_cast<std::size_t>(entry) + 1) > index_.size()) {
    std::vector<Slot> old(std::max<std::size_t>(64, 2 * index_.size()), Slot{0, 0});
    old.swap(index_);
    index_mask_ = index_.size() - 1;
    for (const Slot& slot : old)
      if (slot.entry) place(slot);
  }
  place(Slot{key, entry + 1});
}

void SetCache::place(const Slot& slot) {
  std::size_t at = slot_of(slot.key) & index_mask_;
  while (index_[at].entry) at = (at + 1) & index_mask_;
  index_[at] = slot;
}

const SetCache::Entry* SetCache::locate(int levels, const int* list, int n,
                                        std::uint64_t hash) const {
  if (index_.empty()) return nullptr;
  const std::uint64_t key = key_of(levels, hash);
  for (std::size_t at = slot_of(key) & index_mask_; index_[at].entry; at = (at + 1) & index_mask_) {
    if (index_[at].key != key) continue;
    const Entry& e = entries_[index_[at].entry - 1];
    if (e.n == n && e.levels == levels && e.hash == hash && holds(e, list)) return &e;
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
    // An exact outcome is not overwritten by a bound unless the caller forces it, and a weaker
    // bound leaves a stronger one alone.
    if (always || o.kind == Outcome::exact) {
      e->outcome = o;
    } else if (e->outcome.kind == Outcome::lower && o.value > e->outcome.value) {
      e->outcome.value = o.value;
    }
    return;
  }
  const std::size_t list_bytes = sizeof(int) * static_cast<std::size_t>(n);
  // With 1000 objects a bit set takes 16 words, 128 bytes: 33 members (132 bytes) go in as bits,
  // 32 as a list.
  const bool as_bits = words_ * sizeof(std::uint64_t) < list_bytes;
  const std::size_t cost =
      sizeof(Entry) + kIndexBytes + (as_bits ? words_ * sizeof(std::uint64_t) : list_bytes);
  if (!always && bytes_ + cost > budget_) return;
  bytes_ += cost;
  std::int64_t offset;
  if (as_bits) {
    offset = static_cast<std::int64_t>(bits_.size());
    bits_.resize(bits_.size() + words_, 0);
    for (int t = 0; t < n; ++t) bits_[offset + (list[t] >> 6)] |= std::uint64_t{1} << (list[t] & 63);
  } else {
    offset = static_cast<std::int64_t>(objects_.size());
    objects_.insert(objects_.end(), list, list + n);
  }
  // Indexed before the push, while the table's size is still the new entry's number. The push may
  // move the entries, so outcome pointers from earlier lookups do not outlast it.
  index_entry(key_of(levels, hash), static_cast<std::uint32_t>(entries_.size()));
  entries_.push_back(Entry{hash, offset, n, levels, as_bits, o});
}

}  // namespace pruned
}  // namespace dulmet
