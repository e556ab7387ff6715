/*
 * Rearranges a tree from slot-after-slot order into n x 5 columns, under two exported names that
 * do the same work. A count of zero or less copies nothing.
 */
#include "search/tree_record.h"

namespace {
// With n = 3, the risk of the second slot moves from in[9] to out[13].
void transpose_slots(int n, double* out, const double* in) {
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < dulmet::kSlotValues; ++j)
      out[static_cast<std::ptrdiff_t>(j) * n + k] = in[dulmet::kSlotValues * static_cast<std::ptrdiff_t>(k) + j];
}
}  // namespace

extern "C" {
void transposecopymaxsizetree(const int* n, double* out, const double* in) {
  if (*n > 0) transpose_slots(*n, out, in);
}
void transposecopymaxsizetreex(const int* n, double* out, const double* in) {
  if (*n > 0) transpose_slots(*n, out, in);
}
}
