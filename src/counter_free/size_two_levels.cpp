#include "counter_free/size_two_levels.h"

#include <algorithm>
#include <cstring>
#include <cstddef>

#include "counter_free/popcount.h"
#include "measures/measures.h"
#include "rules/leaf_rule.h"
#include "counter_free/squares_data.h"
#include "search/state.h"
#include "search/tree_record.h"

namespace dulmet {
namespace counter_free {
namespace {

using Word = std::uint64_t;

// row[q] = |joint & ones[q]| for q = from..P-1, ones[q] `words` long.
void count_row_plain(const Word* joint, const Word* ones, int from, int P, int words, int* row) {
  for (int q = from; q < P; ++q) {
    const Word* b = ones + static_cast<std::size_t>(q) * words;
    int c = 0;
    for (int w = 0; w < words; ++w) c += __builtin_popcountll(joint[w] & b[w]);
    row[q] = c;
  }
}

using CountRow = void (*)(const Word*, const Word*, int, int, int, int*);

#ifdef DULMET_X86_FEATURES
// The same with the processor's own instruction, where it has one.
DULMET_POPCOUNT_TARGET void count_row_native(const Word* joint, const Word* ones, int from, int P,
                                             int words, int* row) {
  for (int q = from; q < P; ++q) {
    const Word* b = ones + static_cast<std::size_t>(q) * words;
    int c = 0;
    for (int w = 0; w < words; ++w) c += __builtin_popcountll(joint[w] & b[w]);
    row[q] = c;
  }
}
// Chosen on first use, once the processor's features are known.
CountRow count_row_for_this_processor() {
  return popcount_in_hardware() ? count_row_native : count_row_plain;
}
#else
CountRow count_row_for_this_processor() { return count_row_plain; }
#endif

// The best tree of at most two leaves of a child, as the literal search
// at one level above the last finds it: the leaf, or its first split of
// strictly lower risk.
struct ChildBest {
  double risk;
  int predictor = 0;   // 0: a leaf
  double left = 0.0, right = 0.0;
};

// Split q + 1 of a child whose sides cost hl and hr: searched larger side
// first, kept when that side alone and then the sum are strictly below the
// best so far, as the single-size search keeps its candidates.
inline void offer_split(int q, int off, int on, double hl, double hr, double& risk, ChildBest& best) {
  const bool left_first = off > on;
  const double r1 = left_first ? hl : hr;
  if (r1 >= risk) return;
  const double v = r1 + (left_first ? hr : hl);
  if (!(v < risk)) return;
  risk = v;
  best = {v, q + 1, hl, hr};
}

// Per-predictor scratch of a child's scan.
struct ScanScratch {
  int* on;        // objects on the upper side of q
  int* most_on;   // the largest class there
  int* most_off;  // the largest class on the other side
  int* offered;   // the risk of the split on q
  double* sum_on;      // sums of squares: the upper side's sum of responses
  double* squares_on;  // and of their squares
};

struct Counting {
  int K;
  double* scratch;       // 2K doubles for the expected risk
  const double* values;  // sums of squares: each class's response value
  double risk_of(const int* counts, int count) const {
    if (penalised(minnodesize, count)) return kPenaltyRisk;
    if (measure == 1) {
      int largest = 0;
      for (int c = 0; c < K; ++c) largest = std::max(largest, counts[c]);
      return static_cast<double>(count - largest);
    }
    if (measure == 0) {
      // Every partial sum is exact, so these are the one-pass sums' values
      // and the one-pass formula gives its bits.
      double s = 0.0, q = 0.0;
      for (int c = 0; c < K; ++c) {
        s += values[c] * counts[c];
        q += values[c] * values[c] * counts[c];
      }
      return (0.0 + q) - (s * s) / static_cast<double>(count);
    }
    return expected_risk_of_counts(K, counts, prior, lossm, classfreqy, scratch, scratch + K);
  }
};

// child_best's scan for misclassification with two classes: the class
// counts of the child's upper side on q are up0[q], up1[q] (Upper) or
// all0[q] - up0[q], all1[q] - up1[q].
template <bool Upper>
ChildBest best_split_two_classes(const int* up0, const int* up1, const int* all0, const int* all1,
                                 const int* childcounts, int m, int P, const std::uint32_t* range,
                                 double h) {
  ChildBest best{h};
  const int cc0 = childcounts[0], cc1 = childcounts[1];
  std::uint32_t total = 0;
  double risk = h;
  for (int q = 0; q < P; ++q) {
    const int a0 = Upper ? up0[q] : all0[q] - up0[q];
    const int a1 = Upper ? up1[q] : all1[q] - up1[q];
    const int on = a0 + a1;
    if (on == 0 || on == m) continue;
    total += range[q];
    const int off = m - on;
    const double hl = penalised(minnodesize, off) ? kPenaltyRisk : static_cast<double>(off - std::max(cc0 - a0, cc1 - a1));
    const double hr = penalised(minnodesize, on) ? kPenaltyRisk : static_cast<double>(on - std::max(a0, a1));
    offer_split(q, off, on, hl, hr, risk, best);
  }
  return total == 0 ? ChildBest{h} : best;
}

constexpr int kNoSplit = 1 << 30;

// The risk offered by q: v where 0 < on < m, else kNoSplit; as a mask,
// which the compiler turns into vector code.
inline int offered_risk(int v, int on, int m) {
  const int invalid = -static_cast<int>((on <= 0) | (on >= m));
  return (v & ~invalid) | (kNoSplit & invalid);
}

// The first q of offered[q] == lowest, which exists.
inline int first_of(const int* offered, int lowest) {
  int q = 0;
  while (offered[q] != lowest) ++q;
  return q;
}

// The same when no leaf can fall below minnodesize: every candidate's risk
// is m minus the two children's majorities, an integer, so the first
// split of least risk (if below the leaf) is what the scan finds. A q that
// leaves both sides non-empty has two values in the child, so no other
// candidate count is needed. One pass without branches, which the compiler
// vectorises, writes each q's risk (kNoSplit where it does not split) and
// finds the least; the first q that has it is then looked up.
template <bool Upper>
ChildBest best_split_two_classes_unpenalised(const int* __restrict up0, const int* __restrict up1,
                                             const int* __restrict all0, const int* __restrict all1,
                                             const int* childcounts, int m, int P, double h,
                                             int* __restrict offered) {
  const int cc0 = childcounts[0], cc1 = childcounts[1];
  int lowest = kNoSplit;
  for (int q = 0; q < P; ++q) {
    const int a0 = Upper ? up0[q] : all0[q] - up0[q];
    const int a1 = Upper ? up1[q] : all1[q] - up1[q];
    const int off0 = cc0 - a0, off1 = cc1 - a1;
    const int v = m - (off0 > off1 ? off0 : off1) - (a0 > a1 ? a0 : a1);
    offered[q] = offered_risk(v, a0 + a1, m);
    lowest = offered[q] < lowest ? offered[q] : lowest;
  }
  if (!(lowest < h)) return ChildBest{h};
  const int q = first_of(offered, lowest);
  const int a0 = Upper ? up0[q] : all0[q] - up0[q];
  const int a1 = Upper ? up1[q] : all1[q] - up1[q];
  const double hl = static_cast<double>(m - a0 - a1 - std::max(cc0 - a0, cc1 - a1));
  const double hr = static_cast<double>(a0 + a1 - std::max(a0, a1));
  return {hl + hr, q + 1, hl, hr};
}

// The same for any number of classes: per class one pass over the
// predictors that keeps, for each q, the upper side's size and both
// sides' largest class; then the risks and the first q of least risk.
template <bool Upper>
ChildBest best_split_unpenalised(const int* const* rows, const int* count, const int* childcounts,
                                 int K, int m, int P, double h, ScanScratch s) {
  int* __restrict on = s.on;
  int* __restrict most_on = s.most_on;
  int* __restrict most_off = s.most_off;
  int* __restrict offered = s.offered;
  std::fill(on, on + P, 0);
  std::fill(most_on, most_on + P, 0);
  std::fill(most_off, most_off + P, 0);
  for (int c = 0; c < K; ++c) {
    const int* __restrict up = rows[c];
    const int* __restrict all = count + static_cast<std::size_t>(c) * P;
    const int cc = childcounts[c];
    for (int q = 0; q < P; ++q) {
      const int a = Upper ? up[q] : all[q] - up[q];
      const int b = cc - a;
      on[q] += a;
      most_on[q] = a > most_on[q] ? a : most_on[q];
      most_off[q] = b > most_off[q] ? b : most_off[q];
    }
  }
  int lowest = kNoSplit;
  for (int q = 0; q < P; ++q) {
    offered[q] = offered_risk(m - most_on[q] - most_off[q], on[q], m);
    lowest = offered[q] < lowest ? offered[q] : lowest;
  }
  if (!(lowest < h)) return ChildBest{h};
  const int q = first_of(offered, lowest);
  const double hl = static_cast<double>(m - on[q] - most_off[q]);
  const double hr = static_cast<double>(on[q] - most_on[q]);
  return {hl + hr, q + 1, hl, hr};
}

// child_best's scan for sums of squares: per class one pass that adds the
// upper side's size and sums (the class's value times its count, so every
// sum is exact and the same in any order), then the splits in order with
// the literal search's rule, the other side's sums by difference (exact
// too). Each leaf risk is the one-pass formula over the same sums.
template <bool Upper>
ChildBest best_split_squares(const int* const* rows, const int* count, const int* childcounts,
                             int K, int m, int P, double h, const double* values, ScanScratch s) {
  int* __restrict on = s.on;
  double* __restrict sum_on = s.sum_on;
  double* __restrict squares_on = s.squares_on;
  std::fill(on, on + P, 0);
  std::fill(sum_on, sum_on + P, 0.0);
  std::fill(squares_on, squares_on + P, 0.0);
  double sum = 0.0, squares = 0.0;
  for (int c = 0; c < K; ++c) {
    const int* __restrict up = rows[c];
    const int* __restrict all = count + static_cast<std::size_t>(c) * P;
    const double v = values[c], vv = values[c] * values[c];
    sum += v * childcounts[c];
    squares += vv * childcounts[c];
    for (int q = 0; q < P; ++q) {
      const int a = Upper ? up[q] : all[q] - up[q];
      on[q] += a;
      sum_on[q] += v * a;
      squares_on[q] += vv * a;
    }
  }
  // Both sides' risks in one pass the compiler vectorises, each in place of
  // its side's sums; a side without objects is passed over below, and the
  // penalty taken there too (a division under a condition stays scalar).
  double* const lower_risk = sum_on;
  double* const upper_risk = squares_on;
  for (int q = 0; q < P; ++q) {
    const int upper = on[q], lower = m - upper;
    const double su = sum_on[q], qu = squares_on[q];
    const double sl = sum - su, ql = squares - qu;
    lower_risk[q] = (0.0 + ql) - (sl * sl) / static_cast<double>(lower > 1 ? lower : 1);
    upper_risk[q] = (0.0 + qu) - (su * su) / static_cast<double>(upper > 1 ? upper : 1);
  }
  ChildBest best{h};
  double risk = h;
  if (no_leaf_penalised(minnodesize)) {
    // Exact sums keep every leaf risk at zero or more, so a sum is never
    // below its larger side's risk: the literal rule keeps the first split
    // of least sum below the leaf.
    int chosen = -1;
    for (int q = 0; q < P; ++q) {
      if (static_cast<unsigned>(on[q] - 1) >= static_cast<unsigned>(m - 1)) continue;
      const double v = lower_risk[q] + upper_risk[q];
      if (v < risk) risk = v, chosen = q;
    }
    if (chosen >= 0) best = {risk, chosen + 1, lower_risk[chosen], upper_risk[chosen]};
    return best;
  }
  for (int q = 0; q < P; ++q) {
    const int upper = on[q], lower = m - upper;
    if (upper == 0 || upper == m) continue;
    const double hl = penalised(minnodesize, lower) ? kPenaltyRisk : lower_risk[q];
    const double hr = penalised(minnodesize, upper) ? kPenaltyRisk : upper_risk[q];
    offer_split(q, lower, upper, hl, hr, risk, best);
  }
  return best;
}

// Fills the lower triangle of each class's P x P pair table from its upper
// one, tile by tile so that both stay in cache.
void mirror_pairs(int* pair, int K, int P) {
  constexpr int kTile = 32;
  for (int c = 0; c < K; ++c) {
    int* table = pair + static_cast<std::size_t>(c) * P * P;
    for (int p0 = 0; p0 < P; p0 += kTile)
      for (int q0 = 0; q0 <= p0; q0 += kTile) {
        const int p1 = std::min(P, p0 + kTile);
        for (int p = p0; p < p1; ++p) {
          int* row = table + static_cast<std::size_t>(p) * P;
          const int q1 = std::min(p, q0 + kTile);
          const int* column = table + p;
          for (int q = q0; q < q1; ++q) row[q] = column[static_cast<std::size_t>(q) * P];
        }
      }
  }
}

}  // namespace

// Distinct response values beyond this many cost more to count than the
// children they would spare.
constexpr int kSquaresClasses = 32;

bool TwoLevelSolver::affordable(int classes) {
  return static_cast<double>(classes) * npred * npred <= static_cast<double>(1 << 24);
}

TwoLevelSolver::TwoLevelSolver(const BinaryRows& rows) : K_(rows.classes()) {
  for (int q = 1; q <= npred; ++q) {
    lower_.push_back(rows.lower(q));
    upper_.push_back(rows.upper(q));
  }
  class_of_.resize(nobs);
  for (int o = 1; o <= nobs; ++o) class_of_[o - 1] = yiv(o, 1) - 1;
  mark_upper_values();
}

std::unique_ptr<TwoLevelSolver> TwoLevelSolver::for_squares() {
  if (measure != 0 || ndep != 1 || nobs < 1) return nullptr;
  SquaresData d;
  d.n = nobs;
  d.ndep = 1;
  d.y.assign(yr, yr + nobs);
  measure_rounding(d);
  if (!d.exact || !d.finite) return nullptr;
  std::unique_ptr<TwoLevelSolver> solver(new TwoLevelSolver());
  TwoLevelSolver& s = *solver;
  for (int q = 1; q <= npred; ++q) {
    if (predtype[q - 1] == 1) return nullptr;  // unordered
    int lo = ms(1, q), hi = lo;
    for (int o = 1; o <= nobs; ++o) {
      const int v = ms(o, q);
      if (v == lo || v == hi) continue;
      if (lo != hi) return nullptr;
      (v < lo ? lo : hi) = v;
    }
    s.lower_.push_back(lo);
    s.upper_.push_back(hi);
  }
  s.values_ = d.y;
  std::sort(s.values_.begin(), s.values_.end());
  s.values_.erase(std::unique(s.values_.begin(), s.values_.end()), s.values_.end());
  s.K_ = static_cast<int>(s.values_.size());
  if (s.K_ > kSquaresClasses || !affordable(s.K_)) return nullptr;
  s.class_of_.resize(nobs);
  for (int o = 1; o <= nobs; ++o)
    s.class_of_[o - 1] = static_cast<int>(
        std::lower_bound(s.values_.begin(), s.values_.end(), yr[o - 1]) - s.values_.begin());
  s.mark_upper_values();
  return solver;
}

void TwoLevelSolver::mark_upper_values() {
  high_start_.assign(static_cast<std::size_t>(nobs) + 1, 0);
  for (int o = 1; o <= nobs; ++o) {
    for (int q = 1; q <= npred; ++q)
      if (ms(o, q) == upper_[q - 1]) high_.push_back(q - 1);
    high_start_[o] = static_cast<int>(high_.size());
  }
}

void TwoLevelSolver::solve(Frame& frame, int n, const int* list, TwoLevelResult out[3],
                           bool every_size, bool two_leaves_only) const {
  static const CountRow count_row = count_row_for_this_processor();
  const int K = K_, P = npred, words = (n + 63) / 64;
  Counting counting{K, frame.take<double>(2 * static_cast<std::size_t>(K)), values_.data()};
  int* classcount = frame.take<int>(K);
  std::fill(classcount, classcount + K, 0);
  // count[c][q]: class c with the upper value of q; pair[c][p][q] with
  // the upper values of both (not needed for two leaves).
  int* count = frame.take<int>(static_cast<std::size_t>(K) * P);
  int* pair = nullptr;
  if (two_leaves_only) {
    std::fill(count, count + static_cast<std::size_t>(K) * P, 0);
    for (int t = 0; t < n; ++t) {
      const int o = list[t];
      int* row = count + static_cast<std::size_t>(class_of_[o - 1]) * P;
      ++classcount[class_of_[o - 1]];
      for (int at = high_start_[o - 1]; at < high_start_[o]; ++at) ++row[high_[at]];
    }
  } else {
    // Bit t of ones[q] / of klass[c]: object list[t] has the upper value
    // of q / class c + 1.
    Word* ones = frame.take<Word>(static_cast<std::size_t>(P) * words);
    Word* klass = frame.take<Word>(static_cast<std::size_t>(K) * words);
    std::memset(klass, 0, sizeof(Word) * K * words);
    for (int t = 0; t < n; ++t) {
      const int c = class_of_[list[t] - 1];
      klass[c * words + t / 64] |= Word{1} << (t % 64);
      ++classcount[c];
    }
    // Word by word: the 64 objects' bits gather in a row of P words that
    // stays in cache, then go to their place in each ones[q].
    Word* gather = frame.take<Word>(P);
    for (int w = 0; w < words; ++w) {
      std::fill(gather, gather + P, Word{0});
      const int end = std::min(n, 64 * (w + 1));
      for (int t = 64 * w; t < end; ++t) {
        const Word bit = Word{1} << (t % 64);
        const int o = list[t];
        const int* high = high_.data() + high_start_[o - 1];
        const int* high_end = high_.data() + high_start_[o];
        for (; high < high_end; ++high) gather[*high] |= bit;
      }
      for (int q = 0; q < P; ++q) ones[static_cast<std::size_t>(q) * words + w] = gather[q];
    }
    pair = frame.take<int>(static_cast<std::size_t>(K) * P * P);
    Word* joint = frame.take<Word>(words);
    for (int c = 0; c < K; ++c)
      for (int p = 0; p < P; ++p) {
        const Word* a = ones + static_cast<std::size_t>(p) * words;
        const Word* k = klass + static_cast<std::size_t>(c) * words;
        for (int w = 0; w < words; ++w) joint[w] = a[w] & k[w];
        int* row = pair + (static_cast<std::size_t>(c) * P + p) * P;
        count_row(joint, ones, p, P, words, row);  // row[p]: the class on p alone
        count[c * P + p] = row[p];
      }
    mirror_pairs(pair, K, P);
  }
  // What a split on q adds to a candidate total where it separates objects.
  std::uint32_t* range = frame.take<std::uint32_t>(P);
  for (int q = 0; q < P; ++q)
    range[q] = static_cast<std::uint32_t>(upper_[q]) - static_cast<std::uint32_t>(lower_[q]);
  int* side = frame.take<int>(K);
  int* upperside = frame.take<int>(K);
  int* lowerside = frame.take<int>(K);
  int* lcounts = frame.take<int>(K);
  int* rcounts = frame.take<int>(K);
  const int** rows = frame.take<const int*>(K);
  const ScanScratch scan{frame.take<int>(P),    frame.take<int>(P),    frame.take<int>(P),
                         frame.take<int>(P),    frame.take<double>(P), frame.take<double>(P)};
  // The child of split p on its upper side or not, with class counts
  // `childcounts` and m objects: its first split of strictly lower risk
  // than the leaf, as the literal search finds it. A child with nothing to
  // split (candidate total 0) stays a leaf.
  auto child_best = [&](const int* childcounts, int m, int p, bool upper) {
    double h = counting.risk_of(childcounts, m);
    ChildBest best{h};
    if (too_few_to_split(minnodesize, m) || veryhomogeneous(&h, &m)) return best;
    for (int c = 0; c < K; ++c) rows[c] = pair + (static_cast<std::size_t>(c) * P + p) * P;
    if (K == 2 && measure == 1 && no_leaf_penalised(minnodesize))
      return upper ? best_split_two_classes_unpenalised<true>(rows[0], rows[1], count, count + P, childcounts, m, P, h, scan.offered)
                   : best_split_two_classes_unpenalised<false>(rows[0], rows[1], count, count + P, childcounts, m, P, h, scan.offered);
    if (measure == 0)
      return upper ? best_split_squares<true>(rows, count, childcounts, K, m, P, h, values_.data(), scan)
                   : best_split_squares<false>(rows, count, childcounts, K, m, P, h, values_.data(), scan);
    if (measure == 1 && no_leaf_penalised(minnodesize))
      return upper ? best_split_unpenalised<true>(rows, count, childcounts, K, m, P, h, scan)
                   : best_split_unpenalised<false>(rows, count, childcounts, K, m, P, h, scan);
    if (K == 2 && measure == 1)
      return upper ? best_split_two_classes<true>(rows[0], rows[1], count, count + P, childcounts, m, P, range, h)
                   : best_split_two_classes<false>(rows[0], rows[1], count, count + P, childcounts, m, P, range, h);
    std::uint32_t total = 0;
    double risk = h;
    for (int q = 0; q < P; ++q) {
      int on = 0, most_on = 0, most_off = 0;
      for (int c = 0; c < K; ++c) {
        const int a = upper ? rows[c][q] : count[c * P + q] - rows[c][q];
        upperside[c] = a;
        lowerside[c] = childcounts[c] - a;
        on += a;
        most_on = std::max(most_on, a);
        most_off = std::max(most_off, childcounts[c] - a);
      }
      if (on == 0 || on == m) continue;
      total += range[q];
      const int off = m - on;
      double hl, hr;
      if (measure == 1) {
        hl = penalised(minnodesize, off) ? kPenaltyRisk : static_cast<double>(off - most_off);
        hr = penalised(minnodesize, on) ? kPenaltyRisk : static_cast<double>(on - most_on);
      } else {
        hl = counting.risk_of(lowerside, off);
        hr = counting.risk_of(upperside, on);
      }
      offer_split(q, off, on, hl, hr, risk, best);
    }
    return total == 0 ? ChildBest{h} : best;
  };
  auto write_child = [&](double* slots, const ChildBest& b) {
    if (b.predictor == 0) {
      write_leaf(slots, b.risk);
      return 1;
    }
    write_split(slots, b.predictor, lower_[b.predictor - 1], 2, b.risk);
    write_leaf(slot_at(slots, 2), b.left);
    write_leaf(slot_at(slots, 3), b.right);
    return 3;
  };

  const double h = counting.risk_of(classcount, n);
  double best[3];
  for (int k = 0; k < 3; ++k) {
    out[k].risk = best[k] = h;
    out[k].nodecount = 1;
    write_leaf(out[k].slots, h);
  }
  int objects = n;
  std::uint32_t total = 0;
  for (int p = 0; p < P; ++p) {
    int on = 0;
    for (int c = 0; c < K; ++c) on += count[c * P + p];
    if (on > 0 && on < n) total += range[p];
  }
  double hh = h;
  if (total == 0 || veryhomogeneous(&hh, &objects)) return;

  auto adopt = [&](int k, int p, double v, const ChildBest& l, const ChildBest& r) {
    best[k] = v;
    TwoLevelResult& o = out[k];
    o.risk = v;
    const int cl = write_child(slot_at(o.slots, 2), l);
    const int cr = write_child(slot_at(o.slots, cl + 2), r);
    write_split(o.slots, p + 1, lower_[p], cl + 1, v);
    o.nodecount = cl + cr + 1;
  };
  for (int p = 0; p < P; ++p) {
    int nright = 0;
    for (int c = 0; c < K; ++c) {
      upperside[c] = count[c * P + p];
      side[c] = classcount[c] - upperside[c];
      nright += upperside[c];
    }
    if (nright == 0 || nright == n) continue;
    const int nleft = n - nright;
    const ChildBest leafl{counting.risk_of(side, nleft)};
    const ChildBest leafr{counting.risk_of(upperside, nright)};
    // child_best reuses the side scratch: both children's counts are kept.
    std::copy(side, side + K, lcounts);
    std::copy(upperside, upperside + K, rcounts);
    if (two_leaves_only) {
      const bool left_first = nleft > nright;
      const double r1 = left_first ? leafl.risk : leafr.risk;
      const double v = r1 + (left_first ? leafr.risk : leafl.risk);
      if (r1 < best[0] && v < best[0]) adopt(0, p, v, leafl, leafr);
      continue;
    }
    const ChildBest bestl = child_best(lcounts, nleft, p, false);
    const ChildBest bestr = child_best(rcounts, nright, p, true);
    if (every_size) {
      // Sizes 2, 3, 4 from child sizes (s - k, k), k ascending; a child
      // one level above the last is the same tree for every size from 2.
      auto offer = [&](int k, const ChildBest& l, const ChildBest& r) {
        const double v = l.risk + r.risk;
        if (v < best[k]) adopt(k, p, v, l, r);
      };
      offer(0, leafl, leafr);
      offer(1, bestl, leafr);
      offer(1, leafl, bestr);
      offer(2, bestl, leafr);
      offer(2, bestl, bestr);
      offer(2, leafl, bestr);
      continue;
    }
    const bool left_first = nleft > nright;
    const ChildBest& leaf1 = left_first ? leafl : leafr;
    const ChildBest& leaf2 = left_first ? leafr : leafl;
    const ChildBest& best1 = left_first ? bestl : bestr;
    const ChildBest& best2 = left_first ? bestr : bestl;
    auto offer = [&](int k, const ChildBest& first, const ChildBest& second) {
      if (first.risk >= best[k]) return false;  // the literal leaves the budget loop
      const double v = first.risk + second.risk;
      if (v < best[k]) {
        if (left_first) adopt(k, p, v, first, second);
        else adopt(k, p, v, second, first);
      }
      return true;
    };
    offer(0, leaf1, leaf2);                              // budget 2: (1, 1)
    if (offer(1, best1, leaf2)) offer(1, leaf1, best2);  // budget 3: (2, 1), (1, 2)
    offer(2, best1, best2);                              // budget 4: (2, 2)
  }
  if (!every_size || two_leaves_only) return;
  // A size that gains nothing strictly keeps the smaller size's tree.
  for (int k = 1; k < 3; ++k)
    if (out[k].risk >= out[k - 1].risk) out[k] = out[k - 1];
}

}  // namespace counter_free
}  // namespace dulmet
