// Object sets kept compactly for the caches. Each ascending list is stored
// in the smaller of two forms: the gaps between consecutive members as
// variable-length bytes (seven bits a byte, the high bit set while more
// follow), which suits sparse sets, or a bit set over all objects, which
// suits dense ones. Sets go into blocks that never move, so the store grows
// without copying what it holds, and a set's place stays valid.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace dulmet {
namespace counter_free {

// Where a set lies and in which form.
struct PackedSet {
  const std::uint64_t* at = nullptr;
  bool as_bits = false;
};

class PackedSets {
 public:
  // Objects are numbered 0..universe-1.
  explicit PackedSets(int universe);

  // Stores the n-member ascending `list` in its smaller form; `*units`
  // gets the 8-byte units it took.
  PackedSet put(const int* list, int n, std::size_t* units);
  // The fewest units an n-member set can take: a byte a member at least.
  std::size_t least_units(int n) const {
    return std::min(words_, (static_cast<std::size_t>(n) + 7) / 8);
  }
  // Gives back the units of the set put last.
  void take_back(std::size_t units) { used_ -= units; }

  // The stored n-member set `s` is `list` (n members, ascending).
  bool equals(const PackedSet& s, int n, const int* list) const;
  // The stored n-member set `s` is the set of `bits` (over all objects),
  // which has its n members within words first..last-1.
  bool equals_bits(const PackedSet& s, int n, const std::uint64_t* bits, std::size_t first,
                   std::size_t last) const;

 private:
  std::uint64_t* room(std::size_t units);

  std::size_t words_;        // units of a bit set
  std::size_t block_units_;  // every block's size: at least two bit sets
  std::vector<std::unique_ptr<std::uint64_t[]>> blocks_;
  std::size_t used_ = 0;  // units taken in the last block
};

}  // namespace counter_free
}  // namespace dulmet
