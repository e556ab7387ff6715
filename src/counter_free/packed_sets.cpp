#include "counter_free/packed_sets.h"

#include <algorithm>

namespace dulmet {
namespace counter_free {
namespace {
// A megabyte a block, or two bit sets where those are larger.
constexpr std::size_t kBlockUnits = std::size_t{1} << 17;

// Bytes of the gap g as seven-bit groups.
inline std::size_t gap_bytes(std::uint32_t g) {
  return 1 + (g >= (1u << 7)) + (g >= (1u << 14)) + (g >= (1u << 21)) + (g >= (1u << 28));
}

inline unsigned char* put_gap(unsigned char* to, std::uint32_t g) {
  while (g >= 0x80) {
    *to++ = static_cast<unsigned char>(g | 0x80);
    g >>= 7;
  }
  *to++ = static_cast<unsigned char>(g);
  return to;
}

// The next member after `prev`, read from the gap at `from`.
inline int next_member(const unsigned char*& from, int prev) {
  std::uint32_t g = *from++;
  if (g & 0x80) {
    g &= 0x7F;
    int shift = 7;
    std::uint32_t b;
    do {
      b = *from++;
      g |= (b & 0x7F) << shift;
      shift += 7;
    } while (b & 0x80);
  }
  return prev + 1 + static_cast<int>(g);
}

inline bool has(const std::uint64_t* bits, int o) { return (bits[o >> 6] >> (o & 63)) & 1; }
}  // namespace

PackedSets::PackedSets(int universe)
    : words_((static_cast<std::size_t>(std::max(universe, 0)) + 63) / 64),
      block_units_(std::max(kBlockUnits, 2 * words_)) {}

std::uint64_t* PackedSets::room(std::size_t units) {
  if (blocks_.empty() || used_ + units > block_units_) {
    // Left uninitialised: pages are taken only as sets are written.
    blocks_.emplace_back(new std::uint64_t[block_units_]);
    used_ = 0;
  }
  std::uint64_t* at = blocks_.back().get() + used_;
  used_ += units;
  return at;
}

// The gaps are written into the room of a bit set and the bits take their
// place once the gaps would fill it: one pass, no sizing pass first.
PackedSet PackedSets::put(const int* list, int n, std::size_t* units) {
  std::uint64_t* at = room(words_);
  unsigned char* const start = reinterpret_cast<unsigned char*>(at);
  unsigned char* const end = start + 8 * words_;
  unsigned char* to = start;
  int prev = -1, t = 0;
  for (; t < n; ++t) {
    const std::uint32_t g = static_cast<std::uint32_t>(list[t] - prev - 1);
    if (to + gap_bytes(g) >= end) break;
    to = put_gap(to, g);
    prev = list[t];
  }
  if (t == n) {
    *units = (static_cast<std::size_t>(to - start) + 7) / 8;
    used_ -= words_ - *units;
    return PackedSet{at, false};
  }
  std::fill(at, at + words_, 0);
  for (int k = 0; k < n; ++k) at[list[k] >> 6] |= std::uint64_t{1} << (list[k] & 63);
  *units = words_;
  return PackedSet{at, true};
}

bool PackedSets::equals(const PackedSet& s, int n, const int* list) const {
  if (s.as_bits) {
    for (int t = 0; t < n; ++t)
      if (!has(s.at, list[t])) return false;
    return true;  // n distinct members, all in the set of n
  }
  const unsigned char* from = reinterpret_cast<const unsigned char*>(s.at);
  int o = -1;
  for (int t = 0; t < n; ++t) {
    o = next_member(from, o);
    if (o != list[t]) return false;
  }
  return true;
}

// Both sets have n members: the stored ones all among the query's is equality.
bool PackedSets::equals_bits(const PackedSet& s, int n, const std::uint64_t* bits,
                             std::size_t first, std::size_t last) const {
  if (s.as_bits) {
    for (std::size_t u = first; u < last; ++u)
      if (s.at[u] != bits[u]) return false;
    return true;
  }
  const unsigned char* from = reinterpret_cast<const unsigned char*>(s.at);
  int o = -1;
  for (int t = 0; t < n; ++t) {
    o = next_member(from, o);
    const std::size_t u = static_cast<std::size_t>(o) >> 6;
    if (u < first || u >= last || !has(bits, o)) return false;
  }
  return true;
}

}  // namespace counter_free
}  // namespace dulmet
