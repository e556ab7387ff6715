#include "pruned/size_two_levels.h"

#include <algorithm>
#include <cstring>
#include <cstddef>

#include "measures/measures.h"
#include "search/state.h"
#include "search/tree_record.h"

namespace dulmet {
namespace pruned {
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

#if defined(__x86_64__) && defined(__GNUC__)
// The same with the processor's own instruction, where it has one.
__attribute__((target("popcnt"))) void count_row_native(const Word* joint, const Word* ones, int from,
                                                        int P, int words, int* row) {
  for (int q = from; q < P; ++q) {
    const Word* b = ones + static_cast<std::size_t>(q) * words;
    int c = 0;
    for (int w = 0; w < words; ++w) c += __builtin_popcountll(joint[w] & b[w]);
    row[q] = c;
  }
}
// Chosen on first use, once the processor's features are known.
CountRow count_row_for_this_processor() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("popcnt") ? count_row_native : count_row_plain;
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

struct Counting {
  int K;
  double* scratch;  // 2K doubles for the expected risk
  double risk_of(const int* counts, int count) const {
    if (count < minnodesize) return kPenaltyRisk;
    if (measure == 1) {
      int largest = 0;
      for (int c = 0; c < K; ++c) largest = std::max(largest, counts[c]);
      return static_cast<double>(count - largest);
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
    const double hl = off < minnodesize ? kPenaltyRisk : static_cast<double>(off - std::max(cc0 - a0, cc1 - a1));
    const double hr = on < minnodesize ? kPenaltyRisk : static_cast<double>(on - std::max(a0, a1));
    offer_split(q, off, on, hl, hr, risk, best);
  }
  return total == 0 ? ChildBest{h} : best;
}

// The same when no leaf can fall below minnodesize: every candidate's risk
// is m minus the two children's majorities, an integer, so the first
// split of least risk (if below the leaf) is what the scan finds. Written
// as two passes without branches so that the compiler vectorises them.
template <bool Upper>
ChildBest best_split_two_classes_unpenalised(const int* up0, const int* up1, const int* all0,
                                             const int* all1, const int* childcounts, int m, int P,
                                             const std::uint32_t* range, double h) {
  const int cc0 = childcounts[0], cc1 = childcounts[1];
  constexpr int kNone = 1 << 30;
  int lowest = kNone;
  std::uint32_t total = 0;
  for (int q = 0; q < P; ++q) {
    const int a0 = Upper ? up0[q] : all0[q] - up0[q];
    const int a1 = Upper ? up1[q] : all1[q] - up1[q];
    const int on = a0 + a1;
    const bool valid = on > 0 && on < m;
    const int v = m - std::max(cc0 - a0, cc1 - a1) - std::max(a0, a1);
    lowest = std::min(lowest, valid ? v : kNone);
    total += valid ? range[q] : 0u;
  }
  if (total == 0 || !(lowest < h)) return ChildBest{h};
  for (int q = 0;; ++q) {
    const int a0 = Upper ? up0[q] : all0[q] - up0[q];
    const int a1 = Upper ? up1[q] : all1[q] - up1[q];
    const int on = a0 + a1;
    if (on == 0 || on == m || m - std::max(cc0 - a0, cc1 - a1) - std::max(a0, a1) != lowest)
      continue;
    const double hl = static_cast<double>(m - on - std::max(cc0 - a0, cc1 - a1));
    const double hr = static_cast<double>(on - std::max(a0, a1));
    return {hl + hr, q + 1, hl, hr};
  }
}

}  // namespace

bool TwoLevelSolver::affordable(int classes) {
  return static_cast<double>(classes) * npred * npred <= static_cast<double>(1 << 24);
}

TwoLevelSolver::TwoLevelSolver(const BinaryRows& rows) : rows_(rows), K_(rows.classes()) {
  high_start_.assign(static_cast<std::size_t>(nobs) + 1, 0);
  for (int o = 1; o <= nobs; ++o) {
    for (int q = 1; q <= npred; ++q)
      if (ms(o, q) == rows.upper(q)) high_.push_back(q - 1);
    high_start_[o] = static_cast<int>(high_.size());
  }
}

void TwoLevelSolver::solve(Frame& frame, int n, const int* list, TwoLevelResult out[3],
                           bool every_size, bool two_leaves_only) const {
  static const CountRow count_row = count_row_for_this_processor();
  const int K = K_, P = npred, words = (n + 63) / 64;
  Counting counting{K, frame.take<double>(2 * static_cast<std::size_t>(K))};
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
      int* row = count + static_cast<std::size_t>(yiv(o, 1) - 1) * P;
      ++classcount[yiv(o, 1) - 1];
      for (int at = high_start_[o - 1]; at < high_start_[o]; ++at) ++row[high_[at]];
    }
  } else {
    // Bit t of ones[q] / of klass[c]: object list[t] has the upper value
    // of q / class c + 1.
    Word* ones = frame.take<Word>(static_cast<std::size_t>(P) * words);
    Word* klass = frame.take<Word>(static_cast<std::size_t>(K) * words);
    std::memset(ones, 0, sizeof(Word) * P * words);
    std::memset(klass, 0, sizeof(Word) * K * words);
    for (int t = 0; t < n; ++t) {
      const int c = yiv(list[t], 1) - 1;
      klass[c * words + t / 64] |= Word{1} << (t % 64);
      ++classcount[c];
    }
    for (int t = 0; t < n; ++t) {
      const Word bit = Word{1} << (t % 64);
      const int o = list[t];
      for (int at = high_start_[o - 1]; at < high_start_[o]; ++at)
        ones[static_cast<std::size_t>(high_[at]) * words + t / 64] |= bit;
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
    for (int c = 0; c < K; ++c)
      for (int p = 0; p < P; ++p)
        for (int q = 0; q < p; ++q)
          pair[(static_cast<std::size_t>(c) * P + p) * P + q] = pair[(static_cast<std::size_t>(c) * P + q) * P + p];
  }
  // What a split on q adds to a candidate total where it separates objects.
  std::uint32_t* range = frame.take<std::uint32_t>(P);
  for (int q = 0; q < P; ++q)
    range[q] = static_cast<std::uint32_t>(rows_.upper(q + 1)) - static_cast<std::uint32_t>(rows_.lower(q + 1));
  int* side = frame.take<int>(K);
  int* upperside = frame.take<int>(K);
  int* lowerside = frame.take<int>(K);
  int* lcounts = frame.take<int>(K);
  int* rcounts = frame.take<int>(K);
  const int** rows = frame.take<const int*>(K);
  // The child of split p on its upper side or not, with class counts
  // `childcounts` and m objects: its first split of strictly lower risk
  // than the leaf, as the literal search finds it. A child with nothing to
  // split (candidate total 0) stays a leaf.
  auto child_best = [&](const int* childcounts, int m, int p, bool upper) {
    double h = counting.risk_of(childcounts, m);
    ChildBest best{h};
    if (m <= minnodesize || veryhomogeneous(&h, &m)) return best;
    for (int c = 0; c < K; ++c) rows[c] = pair + (static_cast<std::size_t>(c) * P + p) * P;
    if (K == 2 && measure == 1 && minnodesize <= 1)
      return upper ? best_split_two_classes_unpenalised<true>(rows[0], rows[1], count, count + P, childcounts, m, P, range, h)
                   : best_split_two_classes_unpenalised<false>(rows[0], rows[1], count, count + P, childcounts, m, P, range, h);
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
        hl = off < minnodesize ? kPenaltyRisk : static_cast<double>(off - most_off);
        hr = on < minnodesize ? kPenaltyRisk : static_cast<double>(on - most_on);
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
    write_split(slots, b.predictor, rows_.lower(b.predictor), 2, b.risk);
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
    write_split(o.slots, p + 1, rows_.lower(p + 1), cl + 1, v);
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

}  // namespace pruned
}  // namespace dulmet
