// The level-2 subtree heap as the all-sizes search sees it: finding a
// level-2 node's entry, answering the node from it, and storing the
// node's results after it has been searched.
//
// An entry holds, in layer s, the lowest risk of a tree of at most s + 1
// leaves rooted at the node; -1.0 in layer 1 marks it empty.
#pragma once
#include <cstddef>
#include <cstdint>

#include "search/state.h"

namespace dulmet {

// Largest number of doubles all heap cells together may hold: 2^28, that
// is 2 GiB. On Linux a larger allocation can be granted and the process
// killed later when its pages are filled, so a heap beyond this is never
// built: each of its creations counts as failed and the search runs
// without it.
inline constexpr std::uint64_t kHeapElementBudget = std::uint64_t{1} << 28;

// Codes summed into the status of the heap report.
inline constexpr int kHeapNoMemory = 5020;
inline constexpr int kHeapSizeOverflow = 5014;

// Predictors of the heap (0 when it is absent) and its cell (p, q), or
// null outside 1..that count.
int heap_predictors();
const Tppheap* heap_cell(int p, int q);

// Whether every split-space value of predictor i (1-based) is at least 1;
// false when the heap is absent.
bool heap_values_at_least_one(int i);

// One entry: `layers` values, `stride` doubles apart.
struct HeapEntry {
  double* first = nullptr;  // layer 1; null when the node has no entry
  std::ptrdiff_t stride = 0;
  int layers = 0;
  bool storable = false;  // the key names exactly one node
};

// The entry of the level-2 node reached by the splits in rows 1 and 2 of
// `path`, whose split-index ranges are minm, maxm (npred values each).
HeapEntry level2_entry(const int* minm, const int* maxm);

// A hit fills risk(2..S) from the entry and returns true.
bool take_from_heap(const HeapEntry& entry, int S, double* risk);

// Keeps risk(2..) of a searched node in every layer of its entry, when the
// entry certainly belongs to this node alone and the node computed them all.
void store_in_heap(const HeapEntry& entry, int S, const double* risk);

}  // namespace dulmet
