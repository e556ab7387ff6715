/*
 * Fills two p by p tables with the sizes of pairwise bit-set intersections, using AVX-512 where
 * the build targets it and stubs elsewhere. The two public overloads differ only in cell width and
 * share one template, which sums in 64-bit lanes and narrows at the store. Callers must see the
 * availability check return true first, since the kernels do not test the processor themselves.
 */
#include "counter_free/pair_count_wide.h"

#include "counter_free/popcount.h"

#ifdef DULMET_X86_FEATURES
#include <immintrin.h>
#endif

namespace dulmet {
namespace counter_free {

#ifdef DULMET_X86_FEATURES

bool wide_pair_counts_available() { return wide_popcount_in_hardware(); }

// Row a at a time: its slices broadcast against eight predictors' slices,
// counted in eight lanes: the objects rare on both, and of them those of
// class 0 (class 1 is the rest).
namespace {
// Only declared: the two specializations below supply the cell widths.
template <typename Cell>
DULMET_WIDE_POPCOUNT_TARGET inline void store_lanes(Cell* row_n, Cell* row_c, __mmask8 keep,
                                                    __m512i both, __m512i both0);

template <>
DULMET_WIDE_POPCOUNT_TARGET inline void store_lanes(std::int32_t* row_n, std::int32_t* row_c,
                                                    __mmask8 keep, __m512i both, __m512i both0) {
  _mm512_mask_cvtepi64_storeu_epi32(row_n, keep, both);
  _mm512_mask_cvtepi64_storeu_epi32(row_c, keep, both0);
}

// Narrowing keeps the low 16 bits, so a count of 65536 would be stored as 0.
template <>
DULMET_WIDE_POPCOUNT_TARGET inline void store_lanes(std::uint16_t* row_n, std::uint16_t* row_c,
                                                    __mmask8 keep, __m512i both, __m512i both0) {
  _mm512_mask_cvtepi64_storeu_epi16(row_n, keep, both);
  _mm512_mask_cvtepi64_storeu_epi16(row_c, keep, both0);
}

template <typename Cell>
DULMET_WIDE_POPCOUNT_TARGET void two_class_rows(int p, int stride, std::size_t words,
                                                const std::uint64_t* rare,
                                                const std::uint64_t* rare0, Cell* pairsn,
                                                Cell* pairs) {
  for (int a = 0; a < p; ++a) {
    Cell* row_n = pairsn + static_cast<std::size_t>(a) * p;
    Cell* row_c = pairs + static_cast<std::size_t>(a) * p;
    for (int b = 0; b < p; b += 8) {
      __m512i both = _mm512_setzero_si512(), both0 = _mm512_setzero_si512();
      for (std::size_t w = 0; w < words; ++w) {
        const std::uint64_t* slice = rare + w * stride;
        // Reads eight slices even when fewer predictors remain: with p = 10, b = 8 reads slices 8
        // to 15, so a stride of 16 keeps the load inside the word's row.
        const __m512i xb = _mm512_loadu_si512(slice + b);
        const __m512i xa = _mm512_set1_epi64(static_cast<long long>(slice[a]));
        const __m512i xa0 = _mm512_set1_epi64(static_cast<long long>(rare0[w * stride + a]));
        both = _mm512_add_epi64(both, _mm512_popcnt_epi64(_mm512_and_si512(xa, xb)));
        // Masking one side by class is enough: an object in both xa0 and xb is already class 0.
        both0 = _mm512_add_epi64(both0, _mm512_popcnt_epi64(_mm512_and_si512(xa0, xb)));
      }
      const int lanes = p - b < 8 ? p - b : 8;
      // With p = 10 and b = 8, lanes is 2 and keep is binary 11, so cells 8 and 9 are written. A
      // full store would spill into the next row and, on the last row, past the table.
      const __mmask8 keep = static_cast<__mmask8>((1u << lanes) - 1);
      store_lanes(row_n + b, row_c + b, keep, both, both0);
    }
  }
}
}  // namespace

void wide_two_class_rows(int p, int stride, std::size_t words, const std::uint64_t* rare,
                         const std::uint64_t* rare0, std::int32_t* pairsn, std::int32_t* pairs) {
  two_class_rows(p, stride, words, rare, rare0, pairsn, pairs);
}

void wide_two_class_rows(int p, int stride, std::size_t words, const std::uint64_t* rare,
                         const std::uint64_t* rare0, std::uint16_t* pairsn,
                         std::uint16_t* pairs) {
  two_class_rows(p, stride, words, rare, rare0, pairsn, pairs);
}

#else

bool wide_pair_counts_available() { return false; }

// Leaves both tables untouched.
void wide_two_class_rows(int, int, std::size_t, const std::uint64_t*, const std::uint64_t*,
                         std::int32_t*, std::int32_t*) {}
void wide_two_class_rows(int, int, std::size_t, const std::uint64_t*, const std::uint64_t*,
                         std::uint16_t*, std::uint16_t*) {}

#endif

}  // namespace counter_free
}  // namespace dulmet
