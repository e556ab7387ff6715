/*
 * Finds each predictor's range of split indices at a node and divides the node's objects by one
 * index. getminmaxmspace sets the ranges, candidate_total reduces them to a number that is
 * compared with zero, and getvalidsplitany hands an index to the ordered or the categorical
 * partition. Both partitions overwrite the caller's two lists, keep list order and return nonzero
 * when the split counts.
 */
#include <cstdint>

#include "search/abort.h"
#include "search/state.h"
#include "splits/splits.h"

namespace dulmet {
int candidate_total(const int* minm, const int* maxm, int count) {
  // Unsigned arithmetic wraps on very wide code ranges, where a signed sum would be undefined.
  std::uint32_t total = 0;
  for (int i = 0; i < count; ++i)
    total += static_cast<std::uint32_t>(maxm[i]) - static_cast<std::uint32_t>(minm[i]);
  return static_cast<int>(total);
}
}  // namespace dulmet

using namespace dulmet;

extern "C" {
void getminmaxmspace(const int* n, const int* list, int* minm, int* maxm) {
  for (int i = 1; i <= npred; ++i) {
    const ByObject<int> column = mscol(i);
    int lo = 0, hi = 0;
    if (*n > 0) lo = hi = column[list[0]];
    for (int t = 1; t < *n; ++t) {
      int v = column[list[t]];
      if (v < lo) lo = v;
      if (v > hi) hi = v;
    }
    minm[i - 1] = lo;
    maxm[i - 1] = hi;
  }
  // Categorical indices are subset masks, so the code range is replaced. With ncat 3 the masks are
  // 1, 2 and 3, below the limit 4: category 3 stays right, and no division comes back with its
  // sides swapped.
  for (int i = 1; i <= npred; ++i) {
    if (!categorical(i)) continue;
    minm[i - 1] = 1;
    maxm[i - 1] = categorical_index_limit(ncatx[i - 1]);
  }
}

int getvalidsplitany(const int* j, const int* i, const int* n, const int* list, int* nleft,
                     int* left, int* nright, int* right) {
  abort_tick();  // rejected indices reach no node, and may be most of them
  return categorical(*i) ? getvalidsplitcat(j, i, n, list, nleft, left, nright, right)
                         : getvalidsplit(j, i, n, list, nleft, left, nright, right);
}

int getvalidsplit(const int* j, const int* i, const int* n, const int* list, int* nleft, int* left,
                  int* nright, int* right) {
  *nleft = 0;
  *nright = 0;
  if (*n <= 0) return 0;
  const ByObject<int> column = mscol(*i);
  const int split = *j;
  bool hit = false;
  int l = 0, r = 0;
  for (int t = 0; t < *n; ++t) {
    int o = list[t];
    int v = column[o];
    if (v <= split) {
      left[l++] = o;
      // An index between two codes repeats a lower split: with codes 2 and 5, index 3 divides like
      // 2 and is rejected.
      hit |= (v == split);
    } else {
      right[r++] = o;
    }
  }
  *nleft = l;
  *nright = r;
  return l > 0 && r > 0 && hit;
}

int getvalidsplitcat(const int* j, const int* i, const int* n, const int* list, int* nleft,
                     int* left, int* nright, int* right) {
  *nleft = 0;
  *nright = 0;
  if (*n <= 0) return 0;
  const ByObject<int> column = mscol(*i);
  const int mask = *j;
  int l = 0, r = 0;
  for (int t = 0; t < *n; ++t) {
    int o = list[t];
    if (category_left(column[o], mask))
      left[l++] = o;
    else
      right[r++] = o;
  }
  *nleft = l;
  *nright = r;
  return l > 0 && r > 0;
}

int maxnnodes(const int* s) {
  // A binary tree with s leaves has s - 1 splits, so s = 4 gives 7 nodes.
  return static_cast<int>(2u * static_cast<std::uint32_t>(*s) - 1u);
}

int maxnleaves(const int* d) {
  if (*d < 1 || *d > 32) return 0;
  return static_cast<int>(static_cast<std::uint32_t>(1) << (*d - 1));
}
}
