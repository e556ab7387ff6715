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
};

inline std::uint64_t mix_object(std::uint64_t h, int o) {
  h ^= static_cast<std::uint64_t>(o) + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
  return h * 0xBF58476D1CE4E5B9ULL;
}

inline std::uint64_t hash_objects(const int* list, int n) {
  std::uint64_t h = 0x2545F4914F6CDD1DULL ^ static_cast<std::uint64_t>(n);
  for (int t = 0; t < n; ++t) h = mix_object(h, list[t]);
  return h;
}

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
