// Solved subproblems and proven lower bounds, keyed by object set (an
// ascending object list) and remaining split levels, within a byte budget.
// When the budget is spent, new entries are dropped, which costs only time;
// an entry that must be kept (the state of an interrupted search) is stored
// anyway.
#pragma once
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace dulmet {
namespace pruned {

// The outcome of a search of one node under an upper bound.
struct Outcome {
  enum Kind : std::uint8_t { lower, exact } kind = lower;
  double value = 0.0;   // exact: the risk; lower: the risk is at least this
  int predictor = -1;   // exact and split: 0-based predictor; -1 a leaf
  int split = 0;        // the largest value sent left
  int levels = 0;       // split levels of the search that found it (its children have one less)
};

// Each object's own key. A set's hash is the sum of its members' keys,
// finished with its size: one side of a split is then the whole less the
// other, and the sum has no chain of multiplications from object to object.
inline std::uint64_t object_key(int o) {
  std::uint64_t z = static_cast<std::uint64_t>(o) + 0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

inline std::uint64_t set_hash(std::uint64_t key_sum, int n) {
  std::uint64_t h = key_sum ^ (0x2545F4914F6CDD1DULL * (static_cast<std::uint64_t>(n) + 1));
  h = (h ^ (h >> 29)) * 0xBF58476D1CE4E5B9ULL;
  return h ^ (h >> 32);
}

inline std::uint64_t key_sum(const int* list, int n) {
  std::uint64_t sum = 0;
  for (int t = 0; t < n; ++t) sum += object_key(list[t]);
  return sum;
}

inline std::uint64_t hash_objects(const int* list, int n) { return set_hash(key_sum(list, n), n); }

class SetCache {
 public:
  // `universe`: objects are numbered 0..universe-1; a set is kept as a list
  // or as a bit set, whichever is smaller.
  SetCache(std::size_t budget_bytes, int universe)
      : budget_(budget_bytes), words_((static_cast<std::size_t>(universe) + 63) / 64) {}

  // The entry of (levels, set), or null.
  const Outcome* find(int levels, const int* list, int n, std::uint64_t hash) const;
  // Records an outcome; an exact one replaces a bound, a higher bound a lower one.
  void store(int levels, const int* list, int n, std::uint64_t hash, const Outcome& o,
             bool always = false);
  std::size_t bytes() const { return bytes_; }

 private:
  struct Entry {
    std::uint64_t hash;
    std::int64_t offset;  // into objects_, or into bits_ when as_bits
    int n, levels;
    bool as_bits;
    Outcome outcome;
  };
  bool holds(const Entry& e, const int* list) const;
  Entry* locate(int levels, const int* list, int n, std::uint64_t hash);
  const Entry* locate(int levels, const int* list, int n, std::uint64_t hash) const;

  std::size_t budget_, words_, bytes_ = 0;
  std::vector<Entry> entries_;
  std::vector<int> objects_;
  std::vector<std::uint64_t> bits_;
  std::unordered_multimap<std::uint64_t, std::uint32_t> index_;
};

}  // namespace pruned
}  // namespace dulmet
