/*
 * Steps through the distinct codes of one predictor in ascending order. setupvalidnextsplit sorts
 * the objects into left and mirrors them in right; each getvalidnextsplit call then extends nleft
 * past one run of equal codes, so the children are prefixes of the two lists and no object moves
 * between calls.
 */
#include "search/state.h"
#include "splits/splits.h"

using namespace dulmet;

namespace {
// Positions are 1-based as the callers pass them.
void sort_by_key(int* a, int lo, int hi, ByObject<int> key) {
  if (lo > hi) return;
  const int pk = key[a[(lo + hi) / 2 - 1]];
  int x = lo, y = hi;
  while (x <= y) {
    while (key[a[x - 1]] < pk) ++x;
    while (pk < key[a[y - 1]]) --y;
    if (x <= y) {
      int t = a[x - 1];
      a[x - 1] = a[y - 1];
      a[y - 1] = t;
      ++x;
      --y;
    }
  }
  if (lo < y) sort_by_key(a, lo, y, key);
  if (x < hi) sort_by_key(a, x, hi, key);
}
}  // namespace

extern "C" {
void qsortobjindex(int* a, const int* lo, const int* hi, const int*, const int* i) {
  sort_by_key(a, *lo, *hi, mscol(*i));
}

void setupvalidnextsplit(int* splitvalue, const int* i, const int* n, const int* list, int* nleft,
                         int* left, int*, int* right) {
  const int count = *n;
  if (count > 0) {
    for (int t = 0; t < count; ++t) left[t] = list[t];
    sort_by_key(left, 1, count, mscol(*i));
    // Codes 1 2 2 5 with nleft 3 give nright 1, and right begins with the object of code 5.
    for (int k = 0; k < count; ++k) right[k] = left[count - 1 - k];
  }
  *splitvalue = 0;
  *nleft = 0;
}

int getvalidnextsplit(int* splitvalue, const int* i, const int* n, int* nleft, int* nright,
                      const int* left) {
  const ByObject<int> key = mscol(*i);
  int l = *nleft;
  *splitvalue = key[left[l]];
  ++l;
  while (l < *n && key[left[l]] == *splitvalue) ++l;
  *nleft = l;
  // The last run leaves nothing for a right child, so the scan ends without setting nright.
  if (l >= *n) return 0;
  *nright = *n - l;
  return 1;
}
}
