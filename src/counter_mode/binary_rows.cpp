/*
 * Packs predictors that take at most two values into one byte row per object, so that a node's
 * class counts need one pass over its objects. for_data tests the data and fills the rows once;
 * count then adds up the rows of a node's objects by class, and binary_ranges turns those sums
 * into split ranges. The class column is only pointed at and must outlive the object, and count
 * works in a shared mutable buffer, so calls on one object must not overlap.
 */
#include "counter_mode/binary_rows.h"

#include <algorithm>
#include <cstring>


namespace dulmet {

std::unique_ptr<BinaryRows> BinaryRows::for_data(const SearchContext& ctx) {
  const int objects = ctx.nobs, predictors = ctx.npred;
  if ((ctx.measure != 1 && ctx.measure != 3) || ctx.ndep != 1 || objects < 1 || !ctx.mspace ||
      !ctx.yi)
    return nullptr;
  auto rows = std::make_unique<BinaryRows>();
  rows->classes_ = ctx.classes;
  rows->yi_ = ctx.yi;
  // Rounded up to a multiple of 16 so the vector loop in count stays inside a row: 17 predictors
  // take 32 bytes, the last 15 staying 0.
  rows->stride_ = (predictors + 15) / 16 * 16;
  rows->lower_.resize(predictors);
  rows->upper_.resize(predictors);
  for (int i = 1; i <= predictors; ++i) {
    if (ctx.categorical(i)) return nullptr;
    const ByObject<int> column = ctx.predictor(i);
    int lo = column[1], hi = column[1];
    for (int o = 1; o <= objects; ++o) {
      const int v = column[o];
      // The first differing value moves lo or hi; once they differ, a third value disqualifies the
      // data.
      if (v != lo && v != hi) {
        if (lo != hi) return nullptr;
        (v < lo ? lo : hi) = v;
      }
    }
    rows->lower_[i - 1] = lo;
    rows->upper_[i - 1] = hi;
  }
  rows->rows_.assign(static_cast<std::size_t>(objects) * rows->stride_, 0);
  for (int i = 1; i <= predictors; ++i) {
    const ByObject<int> column = ctx.predictor(i);
    for (int o = 1; o <= objects; ++o)
      rows->rows_[static_cast<std::size_t>(o - 1) * rows->stride_ + i - 1] =
          column[o] != rows->lower_[i - 1];
  }
  return rows;
}

namespace {
// Sixteen byte lanes; the compiler maps this onto the target's vector unit.
typedef std::uint8_t Bytes16 __attribute__((vector_size(16)));
}  // namespace

// Byte counters take sixteen predictors per vector add; they are emptied
// into the int counts before they can overflow.
void BinaryRows::count(int n, const int* list, int* ones, int* classcount) const {
  const int width = stride_;
  const std::size_t cells = static_cast<std::size_t>(classes_) * width;
  std::fill(ones, ones + cells, 0);
  std::fill(classcount, classcount + classes_, 0);
  bytes_.assign(cells, 0);
  const std::uint8_t* base = rows_.data();
  // An object adds at most 1 to a byte, so 255 objects just fit; 600 go as 255, 255 and 90.
  for (int start = 0; start < n; start += 255) {
    const int stop = std::min(n, start + 255);
    for (int t = start; t < stop; ++t) {
      const int o = list[t];
      const int c = yi_[o - 1] - 1;
      ++classcount[c];
      std::uint8_t* counts = bytes_.data() + static_cast<std::size_t>(c) * width;
      const std::uint8_t* row = base + static_cast<std::size_t>(o - 1) * width;
      for (int i = 0; i < width; i += 16) {
        Bytes16 a, b;
        std::memcpy(&a, counts + i, 16);
        std::memcpy(&b, row + i, 16);
        a += b;
        std::memcpy(counts + i, &a, 16);
      }
    }
    for (std::size_t k = 0; k < cells; ++k) {
      ones[k] += bytes_[k];
      bytes_[k] = 0;
    }
  }
}

void binary_ranges(const BinaryRows& rows, int predictors, int n, const int* ones, int* minm,
                   int* maxm) {
  const int K = rows.classes(), stride = rows.stride();
  for (int i = 1; i <= predictors; ++i) {
    int upper = 0;
    for (int c = 0; c < K; ++c) upper += ones[c * stride + i - 1];
    // With n = 10, a sum of 10 gives upper for both ends, 0 gives lower for both, and 4 leaves the
    // predictor splittable.
    minm[i - 1] = upper == n ? rows.upper(i) : rows.lower(i);
    maxm[i - 1] = upper > 0 ? rows.upper(i) : rows.lower(i);
  }
}

}  // namespace dulmet
