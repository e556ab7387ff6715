// Solved subproblems and proven lower bounds, keyed by object set (an
// ascending object list) and remaining split levels, within a byte budget.
// Sets are kept packed (packed_sets.h). When the budget is spent, new
// entries are dropped, which costs only time (emptying the cache to fill it
// again cost more where the budget fell short by up to half); an entry that
// must be kept (the state of an interrupted search) is stored anyway.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "counter_free/packed_sets.h"

namespace dulmet {
namespace counter_free {

// The outcome of a search of one node under an upper bound.
// The kind last, so that the cache's entries carry no padding within.
struct Outcome {
  double value = 0.0;   // exact: the risk; lower: the risk is at least this
  int predictor = -1;   // exact and split: 0-based predictor; -1 a leaf
  int split = 0;        // the largest value sent left
  int levels = 0;       // split levels of the search that found it (its children have one less)
  enum Kind : std::uint8_t { lower, exact } kind = lower;

  // Nothing below `bound` was found: the bound is all that is proven.
  void only_bound(double bound) {
    kind = lower;
    value = bound;
    predictor = -1;
  }
};

// A node that stays a leaf of risk `value`.
inline Outcome leaf_outcome(double value) {
  Outcome o;
  o.kind = Outcome::exact;
  o.value = value;
  return o;
}

// A set's hash from its bit set over all objects: a key for each word that
// holds members (by the word's place and bits), summed, finished with the
// set's size. The same from an ascending list or from the bits; sums over
// words cost no chain of multiplications from object to object.
inline std::uint64_t word_key(std::size_t w, std::uint64_t bits) {
  std::uint64_t z = bits + 0x9E3779B97F4A7C15ULL * (static_cast<std::uint64_t>(w) + 1);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

inline std::uint64_t set_hash(std::uint64_t key_sum, int n) {
  std::uint64_t h = key_sum ^ (0x2545F4914F6CDD1DULL * (static_cast<std::uint64_t>(n) + 1));
  h = (h ^ (h >> 29)) * 0xBF58476D1CE4E5B9ULL;
  return h ^ (h >> 32);
}

inline std::uint64_t hash_objects(const int* list, int n) {
  std::uint64_t sum = 0, bits = 0;
  std::size_t word = n > 0 ? static_cast<std::size_t>(list[0]) >> 6 : 0;
  for (int t = 0; t < n; ++t) {
    const std::size_t w = static_cast<std::size_t>(list[t]) >> 6;
    if (w != word) {
      sum += word_key(word, bits);
      word = w;
      bits = 0;
    }
    bits |= std::uint64_t{1} << (list[t] & 63);
  }
  if (n > 0) sum += word_key(word, bits);
  return set_hash(sum, n);
}

// The same hash from words first..last-1 of a bit set with n members there.
inline std::uint64_t hash_bits(const std::uint64_t* bits, std::size_t first, std::size_t last,
                               int n) {
  std::uint64_t sum = 0;
  for (std::size_t w = first; w < last; ++w)
    if (bits[w]) sum += word_key(w, bits[w]);
  return set_hash(sum, n);
}

class SetCache {
 public:
  // `universe`: objects are numbered 0..universe-1.
  SetCache(std::size_t budget_bytes, int universe) : budget_(budget_bytes), sets_(universe) {}

  // The entry of (levels, set), or null.
  const Outcome* find(int levels, const int* list, int n, std::uint64_t hash) const;
  // The same for a set given as bits over all objects, every member within
  // words first..last-1.
  const Outcome* find_bits(int levels, const std::uint64_t* bits, std::size_t first,
                           std::size_t last, int n, std::uint64_t hash) const;
  // Records an outcome; an exact one replaces a bound, a higher bound a lower one.
  // False when a new entry was turned away for the budget.
  bool store(int levels, const int* list, int n, std::uint64_t hash, const Outcome& o,
             bool always = false);
  // What the entries take, as the budget counts them.
  std::size_t bytes() const { return bytes_; }

 private:
  struct Entry {
    std::uint64_t hash;
    Outcome outcome;
    const std::uint64_t* set;  // in sets_
    std::int32_t n;
    std::int16_t levels;
    bool as_bits;
  };
  // Open addressing over entry numbers, linear probing, at most half full;
  // entries are never removed, so equal keys lie on one probe run.
  struct Slot {
    std::uint32_t tag;    // the key's low bits
    std::uint32_t entry;  // entry number + 1; 0 an empty slot
  };
  template <class Same>
  const Entry* probe(int levels, int n, std::uint64_t hash, Same same) const;
  Entry* locate(int levels, const int* list, int n, std::uint64_t hash);
  // Room for an entry, left unwritten until the entry is added: a block's
  // entries are not all filled in, and a small search fills few.
  struct EntryRoom {
    alignas(Entry) unsigned char bytes[sizeof(Entry)];
  };
  const Entry& entry(std::uint32_t k) const {
    return *std::launder(
        reinterpret_cast<const Entry*>(entries_[k >> kEntryShift][k & kEntryMask].bytes));
  }
  Entry& entry(std::uint32_t k) {
    return *std::launder(reinterpret_cast<Entry*>(entries_[k >> kEntryShift][k & kEntryMask].bytes));
  }
  Entry& add_entry();
  void index_entry(std::uint32_t k);
  void place(std::uint64_t key, std::uint32_t k);

  static constexpr int kEntryShift = 12;
  static constexpr std::uint32_t kEntryMask = (1u << kEntryShift) - 1;

  std::size_t budget_, bytes_ = 0;
  PackedSets sets_;
  std::vector<std::unique_ptr<EntryRoom[]>> entries_;  // blocks of 2^kEntryShift
  std::uint32_t count_ = 0;
  std::vector<Slot> index_;
  std::size_t index_mask_ = 0;
};

}  // namespace counter_free
}  // namespace dulmet
