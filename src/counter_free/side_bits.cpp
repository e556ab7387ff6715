/*
 * Counts the members two bit sets share within a range of words, by the hardware routine where
 * `hardware_` is set and by the general one otherwise; both give the same count.
 */
#include "counter_free/side_bits.h"

#include "counter_free/popcount.h"

namespace dulmet {
namespace counter_free {
namespace {

int common_by_table(const std::uint64_t* a, const std::uint64_t* b, std::size_t first,
                    std::size_t last) {
  int count = 0;
  // Words 1101 and 0111 share 0101, which adds 2; an empty range gives 0.
  for (std::size_t w = first; w < last; ++w) count += __builtin_popcountll(a[w] & b[w]);
  return count;
}

#ifdef DULMET_X86_FEATURES
DULMET_POPCOUNT_TARGET
int common_in_hardware(const std::uint64_t* a, const std::uint64_t* b, std::size_t first,
                       std::size_t last) {
  int count = 0;
  for (std::size_t w = first; w < last; ++w) count += __builtin_popcountll(a[w] & b[w]);
  return count;
}
#else
// Keeps the name defined in builds without the feature macro, so common_count needs no condition
// of its own.
int common_in_hardware(const std::uint64_t* a, const std::uint64_t* b, std::size_t first,
                       std::size_t last) {
  return common_by_table(a, b, first, last);
}
#endif

}  // namespace

int SideBits::common_count(const std::uint64_t* a, const std::uint64_t* b, std::size_t first,
                           std::size_t last) const {
  return hardware_ ? common_in_hardware(a, b, first, last) : common_by_table(a, b, first, last);
}

}  // namespace counter_free
}  // namespace dulmet
