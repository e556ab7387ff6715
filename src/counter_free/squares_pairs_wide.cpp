/*
 * Improves, for every pair of varying predictors, the best risk of each predictor's two sides when
 * that side is split by the other predictor. The caller packs counts, sums and squares into a
 * PairRows and lays the bests and open flags out by varying position. Each pair's four cells
 * follow by subtraction from the total, the two single cells and the joint cell. Row u is met with
 * each later w, four at a time where the processor allows and singly for the remainder, and the
 * bests are lowered in place. One response column and no small-node penalty are assumed.
 */
#include "counter_free/squares_pairs_wide.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>

#include "counter_free/popcount.h"

#ifdef DULMET_X86_FEATURES
#include <immintrin.h>
#endif

namespace dulmet {
namespace counter_free {
namespace {

// The squared deviation from the mean: values 1 and 3 give n = 2, s = 4, q = 10, so 10 - 16 / 2 =
// 2. wide_leaf must keep this order of operations, or the two paths could round differently.
inline double leaf_risk(double n, double s, double q) { return (0.0 + q) - (s * s) / n; }

// Pair (u, w) one at a time: the values the wide lanes reach.
inline void one_pair(const PairRows& r, int u, int w, double& a1, double& a0) {
  // u and w are positions among the varying predictors and index the bests and flags; a and b are
  // the predictors' own indices and address the sums. The pair table is read only at a < b, so
  // varying must ascend and u must be below w.
  const int a = r.varying[u], b = r.varying[w];
  const double* sa = r.singles + 3 * static_cast<std::size_t>(a);
  const double* sb = r.singles + 3 * static_cast<std::size_t>(b);
  const double* ab = r.pairs + (static_cast<std::size_t>(a) * r.p + b) * 3;
  const double na = sa[0], ya = sa[1], qa = sa[2];
  const double nr = r.total[0] - na, yr = r.total[1] - ya, qr = r.total[2] - qa;
  const double n11 = ab[0], y11 = ab[1], q11 = ab[2];
  // With 10 objects, 4 marked in a, 5 in b and 3 in both, the cells are n11 = 3, n10 = 1, n01 = 2
  // and n00 = 6 - 2 = 4.
  const double n10 = na - n11, y10 = ya - y11, q10 = qa - q11;
  const double n01 = sb[0] - n11, y01 = sb[1] - y11, q01 = sb[2] - q11;
  const double n00 = nr - n01, y00 = yr - y01, q00 = qr - q01;
  const bool e11 = n11 == 0, e10 = n10 == 0, e01 = n01 == 0, e00 = n00 == 0;
  // The 0.0 avoids 0 / 0 and is never offered as a risk: both offers that use an empty cell are
  // refused below.
  const double l11 = e11 ? 0.0 : leaf_risk(n11, y11, q11);
  const double l10 = e10 ? 0.0 : leaf_risk(n10, y10, q10);
  const double l01 = e01 ? 0.0 : leaf_risk(n01, y01, q01);
  const double l00 = e00 ? 0.0 : leaf_risk(n00, y00, q00);
  auto lower = [](double& best, bool ok, double x) {
    if (ok && x < best) best = x;
  };
  lower(a1, r.open1[u] && !(e11 || e10), l11 + l10);
  lower(a0, r.open0[u] && !(e01 || e00), l01 + l00);
  lower(r.best1[w], r.open1[w] && !(e11 || e01), l11 + l01);
  lower(r.best0[w], r.open0[w] && !(e10 || e00), l10 + l00);
}
}  // namespace

#ifdef DULMET_X86_FEATURES
// Must be asked before wide_pair_rows is called, since that function runs vector instructions
// without checking for them itself.
bool wide_pair_rows_available() { return wide_scan_in_hardware(); }

namespace {
DULMET_WIDE_SCAN_TARGET inline __m256d wide_leaf(__m256d n, __m256d s, __m256d q) {
  return _mm256_sub_pd(_mm256_add_pd(_mm256_setzero_pd(), q), _mm256_div_pd(_mm256_mul_pd(s, s), n));
}

// x where `ok`, else +infinity: a lane that offers nothing.
DULMET_WIDE_SCAN_TARGET inline __m256d offered(__m256d x, __m256d ok) {
  return _mm256_blendv_pd(_mm256_set1_pd(std::numeric_limits<double>::infinity()), x, ok);
}

// Four bytes of flags as lane masks.
DULMET_WIDE_SCAN_TARGET inline __m256d flags(const unsigned char* f) {
  // Reads exactly four bytes, so the caller needs four positions left; each byte is widened to 64
  // bits, and a nonzero one becomes a lane of all ones.
  int four = 0;
  std::memcpy(&four, f, sizeof four);
  const __m128i bytes = _mm_cvtsi32_si128(four);
  const __m256i wide = _mm256_cvtepu8_epi64(bytes);
  return _mm256_castsi256_pd(_mm256_cmpgt_epi64(wide, _mm256_setzero_si256()));
}

// Four doubles at base[at[k]] (a masked gather: no undefined lanes).
DULMET_WIDE_SCAN_TARGET inline __m256d gather(const double* base, __m128i at, __m256d all) {
  return _mm256_mask_i32gather_pd(_mm256_setzero_pd(), base, at, all, 8);
}

// The least lane.
DULMET_WIDE_SCAN_TARGET inline double least(__m256d x) {
  // Lanes 5, 2, 7, 3 halve to 5, 2, and then to 2.
  const __m128d half = _mm_min_pd(_mm256_castpd256_pd128(x), _mm256_extractf128_pd(x, 1));
  return _mm_cvtsd_f64(_mm_min_sd(half, _mm_unpackhi_pd(half, half)));
}
}  // namespace

// The least of a side's offers is the same value in any order: the lanes
// keep their own least, which min takes with the best so far.
DULMET_WIDE_SCAN_TARGET void wide_pair_rows(const PairRows& r) {
  const __m256d zero = _mm256_setzero_pd();
  const __m128i three = _mm_set1_epi32(3);
  const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  for (int u = 0; u + 1 < r.count; ++u) {
    const int a = r.varying[u];
    const double* sa = r.singles + 3 * static_cast<std::size_t>(a);
    const double* row = r.pairs + static_cast<std::size_t>(a) * r.p * 3;
    const __m256d na = _mm256_set1_pd(sa[0]), ya = _mm256_set1_pd(sa[1]), qa = _mm256_set1_pd(sa[2]);
    const __m256d nr = _mm256_set1_pd(r.total[0] - sa[0]), yr = _mm256_set1_pd(r.total[1] - sa[1]),
                  qr = _mm256_set1_pd(r.total[2] - sa[2]);
    // Row u's bests already hold what earlier rows offered while u was their w. They stay in
    // locals through the row, which writes only to later positions, and are stored at its end.
    double a1 = r.best1[u], a0 = r.best0[u];
    __m256d lanes1 = _mm256_set1_pd(a1), lanes0 = _mm256_set1_pd(a0);
    int w = u + 1;
    // With seven varying predictors, row 0 takes positions 1 to 4 together and leaves 5 and 6 to
    // one_pair.
    for (; w + 4 <= r.count; w += 4) {
      // A cell is three doubles, so predictor b starts at 3 b; bases shifted by 1 and 2 then reach
      // its sum and its squares.
      const __m128i at = _mm_mullo_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r.varying + w)), three);
      const __m256d n11 = gather(row, at, all), y11 = gather(row + 1, at, all),
                    q11 = gather(row + 2, at, all);
      const __m256d nb = gather(r.singles, at, all),
                    yb = gather(r.singles + 1, at, all),
                    qb = gather(r.singles + 2, at, all);
      const __m256d n10 = _mm256_sub_pd(na, n11), y10 = _mm256_sub_pd(ya, y11), q10 = _mm256_sub_pd(qa, q11);
      const __m256d n01 = _mm256_sub_pd(nb, n11), y01 = _mm256_sub_pd(yb, y11), q01 = _mm256_sub_pd(qb, q11);
      const __m256d n00 = _mm256_sub_pd(nr, n01), y00 = _mm256_sub_pd(yr, y01), q00 = _mm256_sub_pd(qr, q01);
      // Lanes of an empty cell: all ones.
      const __m256d e11 = _mm256_cmp_pd(n11, zero, _CMP_EQ_OQ), e10 = _mm256_cmp_pd(n10, zero, _CMP_EQ_OQ),
                    e01 = _mm256_cmp_pd(n01, zero, _CMP_EQ_OQ), e00 = _mm256_cmp_pd(n00, zero, _CMP_EQ_OQ);
      // An empty cell divides 0 by 0 and yields NaN here; the masks below replace every sum
      // containing one with infinity before it reaches a minimum.
      const __m256d l11 = wide_leaf(n11, y11, q11), l10 = wide_leaf(n10, y10, q10),
                    l01 = wide_leaf(n01, y01, q01), l00 = wide_leaf(n00, y00, q00);
      const __m256d none1 = _mm256_or_pd(e11, e10), none0 = _mm256_or_pd(e01, e00);
      lanes1 = _mm256_min_pd(offered(_mm256_add_pd(l11, l10), _mm256_andnot_pd(none1, all)), lanes1);
      lanes0 = _mm256_min_pd(offered(_mm256_add_pd(l01, l00), _mm256_andnot_pd(none0, all)), lanes0);
      const __m256d ok1 = _mm256_andnot_pd(_mm256_or_pd(e11, e01), flags(r.open1 + w));
      const __m256d ok0 = _mm256_andnot_pd(_mm256_or_pd(e10, e00), flags(r.open0 + w));
      // Positions w to w + 3 are adjacent and distinct, so the four bests load and store as one
      // block with no two lanes updating the same side.
      const __m256d b1 = _mm256_loadu_pd(r.best1 + w), b0 = _mm256_loadu_pd(r.best0 + w);
      _mm256_storeu_pd(r.best1 + w, _mm256_min_pd(offered(_mm256_add_pd(l11, l01), ok1), b1));
      _mm256_storeu_pd(r.best0 + w, _mm256_min_pd(offered(_mm256_add_pd(l10, l00), ok0), b0));
    }
    for (; w < r.count; ++w) one_pair(r, u, w, a1, a0);
    // The lanes gathered offers without looking at row u's own flags, so a side that may not split
    // drops them here and keeps its earlier best.
    if (r.open1[u]) a1 = std::min(a1, least(lanes1));
    if (r.open0[u]) a0 = std::min(a0, least(lanes0));
    r.best1[u] = a1;
    r.best0[u] = a0;
  }
}
#else
bool wide_pair_rows_available() { return false; }
// The same contract as the wide version, with every pair going through one_pair.
void wide_pair_rows(const PairRows& r) {
  for (int u = 0; u + 1 < r.count; ++u) {
    double a1 = r.best1[u], a0 = r.best0[u];
    for (int w = u + 1; w < r.count; ++w) one_pair(r, u, w, a1, a0);
    r.best1[u] = a1;
    r.best0[u] = a0;
  }
}
#endif

}  // namespace counter_free
}  // namespace dulmet
