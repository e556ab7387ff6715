// Two-class pair counts of a node, eight predictors at a time where the
// processor counts bits in wide registers. The node's objects are bits by
// position in its list; the sets are laid out word by word, each word
// holding one 64-bit slice of every predictor (`stride` predictors, the
// ones past p zero).
#pragma once
#include <cstddef>
#include <cstdint>

namespace dulmet {
namespace counter_free {

// True when wide_two_class_rows may run on this processor.
bool wide_pair_counts_available();

// For every pair (a, b), a and b below p: pairsn[a * p + b] objects rare on
// both, pairs[a * p + b] of them in class 0 (class 1 is the rest). `rare`
// holds each predictor's rare objects, `rare0` those of class 0; the pair
// (a, a) is a's own count. The 16-bit tables serve data of fewer than 65536
// objects.
void wide_two_class_rows(int p, int stride, std::size_t words, const std::uint64_t* rare,
                         const std::uint64_t* rare0, std::int32_t* pairsn, std::int32_t* pairs);
void wide_two_class_rows(int p, int stride, std::size_t words, const std::uint64_t* rare,
                         const std::uint64_t* rare0, std::uint16_t* pairsn, std::uint16_t* pairs);

}  // namespace counter_free
}  // namespace dulmet
