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
// counted in eight lanes. Each lane's class cells go out as one 64-bit
// word: class 0 in its low half, the rest in its high half.
DULMET_WIDE_POPCOUNT_TARGET
void wide_two_class_rows(int p, int stride, std::size_t words, const std::uint64_t* rare,
                         const std::uint64_t* rare0, int* pairsn, int* pairs) {
  for (int a = 0; a < p; ++a) {
    int* row_n = pairsn + static_cast<std::size_t>(a) * p;
    int* row_c = pairs + static_cast<std::size_t>(a) * p * 2;
    for (int b = 0; b < p; b += 8) {
      __m512i both = _mm512_setzero_si512(), both0 = _mm512_setzero_si512();
      for (std::size_t w = 0; w < words; ++w) {
        const std::uint64_t* slice = rare + w * stride;
        const __m512i xb = _mm512_loadu_si512(slice + b);
        const __m512i xa = _mm512_set1_epi64(static_cast<long long>(slice[a]));
        const __m512i xa0 = _mm512_set1_epi64(static_cast<long long>(rare0[w * stride + a]));
        both = _mm512_add_epi64(both, _mm512_popcnt_epi64(_mm512_and_si512(xa, xb)));
        both0 = _mm512_add_epi64(both0, _mm512_popcnt_epi64(_mm512_and_si512(xa0, xb)));
      }
      const __m512i rest = _mm512_sub_epi64(both, both0);
      const __m512i cells = _mm512_or_si512(both0, _mm512_maskz_slli_epi64(0xFF, rest, 32));
      const int lanes = p - b < 8 ? p - b : 8;
      const __mmask8 keep = static_cast<__mmask8>((1u << lanes) - 1);
      _mm256_mask_storeu_epi32(row_n + b, keep, _mm512_maskz_cvtepi64_epi32(0xFF, both));
      _mm512_mask_storeu_epi64(row_c + 2 * b, keep, cells);
    }
  }
}

#else

bool wide_pair_counts_available() { return false; }

void wide_two_class_rows(int, int, std::size_t, const std::uint64_t*, const std::uint64_t*, int*,
                         int*) {}

#endif

}  // namespace counter_free
}  // namespace dulmet
