// The all-sizes search's use of the level-2 heap. A node two splits below
// the root is keyed by the predictor and stored code of both splits; both
// orders of the same two splits meet in one entry, because the code on the
// lower-numbered predictor always comes first.
#include <algorithm>

#include "level2/level2heap.h"
#include "search/state.h"

namespace dulmet {
namespace {
struct Key {
  const Tppheap* cell = nullptr;
  std::ptrdiff_t a = 0, b = 0;  // first and second index into the cell's array
};

// A left child's code shrinks to the node's largest value, so that two
// splits giving the same left child share one entry.
int shrunk_code(int code, int predictor, const int* maxm) {
  return code < maxs[predictor - 1] ? std::min(code, maxm[predictor - 1]) : code;
}

Key key_of_path(const int* minm, const int* maxm) {
  Key key;
  if (!path || npathrows < 2) return key;
  const int w = pathat(1, 1), v = pathat(2, 1);
  if (w < 1 || w > npred || v < 1 || v > npred) return key;
  key.cell = heap_cell(w, v);
  if (!key.cell) return key;
  if (w == v) {
    key.a = minm[w - 1];
    key.b = maxm[w - 1];
    return key;
  }
  const int C = shrunk_code(pathat(1, 2), w, maxm), B = shrunk_code(pathat(2, 2), v, maxm);
  key.a = w < v ? C : B;
  key.b = w < v ? B : C;
  return key;
}

// Ordered predictors with every value at least 1 give left codes 1..maxs
// and right codes maxs + 1..2 maxs, so a position names one node only.
bool names_one_node(int w, int v) {
  return !categorical(w) && !categorical(v) && heap_values_at_least_one(w) &&
         heap_values_at_least_one(v);
}
}  // namespace

HeapEntry level2_entry(const int* minm, const int* maxm) {
  HeapEntry entry;
  const Key key = key_of_path(minm, maxm);
  const Tppheap* cell = key.cell;
  if (!cell || !cell->bestrisk || cell->ext3 < 1) return entry;
  if (key.a < 1 || key.a > cell->ext1 || key.b < 1 || key.b > cell->ext2) return entry;
  entry.stride = static_cast<std::ptrdiff_t>(cell->ext1) * cell->ext2;
  entry.first = cell->bestrisk + (key.a - 1) + static_cast<std::ptrdiff_t>(cell->ext1) * (key.b - 1);
  entry.layers = cell->ext3;
  entry.storable = names_one_node(pathat(1, 1), pathat(2, 1));
  return entry;
}

// Risk vectors are prefixes of one another across size limits, so an
// entry with at least S - 1 layers answers a node searched with limit S.
bool take_from_heap(const HeapEntry& entry, int S, double* risk) {
  if (!entry.first || S - 1 > entry.layers || !(entry.first[0] > -1.0)) return false;
  for (int s = 2; s <= S; ++s) risk[s - 1] = entry.first[(s - 2) * entry.stride];
  return true;
}

void store_in_heap(const HeapEntry& entry, int S, const double* risk) {
  if (!entry.first || !entry.storable || S - 1 < entry.layers) return;
  for (int layer = 1; layer <= entry.layers; ++layer)
    entry.first[(layer - 1) * entry.stride] = risk[layer];
}
}  // namespace dulmet
