// The single-size search with tree recording, without counters.
//
// Below the root a subtree's risk and tree depend only on its object set
// (lists stay ascending), the levels left and its leaf budget, so each is
// solved once. When every leaf risk is a non-negative number, the risk of
// a subtree is the least risk of its admissible trees, and the literal
// search returns the first candidate (split, then first child's budget)
// that reaches it; any candidate proven not strictly below the best so far
// can then be skipped without changing the answer. Children are searched
// under an upper bound and report either their exact result or that they
// cannot go below it. Sums of risks are compared in floating point, whose
// additions are monotone, so a bound decides only what it decides exactly.
// Sums of squares whose one-pass risks may round below zero take the
// literal path with the cache alone.
#include <cstddef>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "counter_mode/binary_rows.h"
#include "counter_mode/leaf_splits.h"
#include "hooks/callbacks.h"
#include "measures/measures.h"
#include "counter_free/context.h"
#include "counter_free/poll.h"
#include "counter_free/set_cache.h"
#include "counter_free/size_core.h"
#include "counter_free/size_cache.h"
#include "counter_free/size_search.h"
#include "counter_free/size_similarity.h"
#include "counter_free/size_squares_leaf_parent.h"
#include "counter_free/size_two_levels.h"
#include "counter_free/size_two_levels_sorted.h"
#include "counter_free/squares_data.h"
#include "search/failure.h"
#include "search/scratch.h"
#include "search/seams.h"
#include "search/state.h"
#include "search/tree_record.h"
#include "rules/budget_range.h"
#include "splits/splits.h"

namespace dulmet {
namespace counter_free {
namespace {

constexpr double kNoBound = kSizeNoBound;

}  // namespace

namespace {
// Sums of squares: no set's one-pass risk rounds below zero and every
// square is finite, as the rounding facts of the responses prove.
bool squares_risks_non_negative() {
  SquaresData d;
  d.n = nobs;
  d.ndep = ndep;
  d.y.assign(yr, yr + static_cast<std::ptrdiff_t>(nobs) * ndep);
  measure_rounding(d);
  return d.finite && d.nonnegative;
}
}  // namespace

// Every leaf risk is a non-negative number: misclassification, the
// measures without a risk, expected risk with positive priors and
// non-negative losses whose risks neither overflow nor underflow, and
// sums of squares whose rounding cannot take a risk below zero.
bool size_risks_non_negative() {
  if (measure == 0) return squares_risks_non_negative();
  if (measure != 3) return true;
  for (int c = 0; c < ntotclass; ++c)
    if (!(prior[c] > 0.0) || !std::isfinite(prior[c])) return false;
  for (int c = 0; c < ntotlcells; ++c)
    if (!(lossm[c] >= 0.0) || !std::isfinite(lossm[c])) return false;
  return weights_in_range();
}

namespace {

// Budgets beyond what m levels hold behave as the full capacity 2^m.
int effective_budget(int budget, int levels) {
  if (levels >= 31) return budget;
  return static_cast<int>(std::min<std::int64_t>(budget, std::int64_t{1} << levels));
}

class SizeTreeEngine : private SizeEngineCore {
 public:
  SizeTreeEngine(bool bounded, int S)
      : SizeEngineCore(bounded, effective_budget(S, maxlevel), true),
        bounded_(bounded && squares_bounds_pay()),
        ranges_(ranges_hold(bounded_)) {
    if (ranges_) take_move_weights();
    if (bounded_ && !two_levels_ && switches_.count_kernel)
      sorted_two_levels_ = SortedTwoLevels::for_request(poll_);
    if (sorted_two_levels_) sorted_two_levels_->plant(faults_.threshold_bound_excess);
    if (measure == 0 && !two_levels_ && switches_.count_kernel)
      squares_leaf_ = SizeSquaresLeafParent::for_request();
  }

  void root(int n, const int* list, int S, double* risk, double* tree, int* nodecount) {
    const ObjectSet set{n, list, 0};
    int count = 1;
    double r = 0.0;
    node(0, set, effective_budget(S, maxlevel), kNoBound, r, tree, count);
    const std::ptrdiff_t slots = std::ptrdiff_t{2} * S - 1;
    if (count < slots) clear_slots(slot_at(tree, count + 1), slots - count);
    *risk = r;
    *nodecount = count;
  }

 private:
  // Solves a subtree below the root. True: `risk` is its exact risk and
  // `tree` holds its `count` slots. False: its risk is at least `ub`, or
  // the search was interrupted.
  bool solve(int level, const ObjectSet& set, int budget, double ub, double& risk, double* tree,
             int& count) {
    if (poll_.tick()) return false;
    const int m = maxlevel - level;
    count = 1;
    if (budget <= 1 || m <= 0 || too_few_to_split(minnodesize, set.n)) {
      risk = leaf_risk(set);
      write_leaf(tree, risk);
      return true;
    }
    const int b = effective_budget(budget, m);
    const int cached = recall(set, m, b, bounded_, ub, risk, tree, count);
    if (cached >= 0) return cached == 1;
    if (m == 2 && two_levels_) return two_levels(set, b, false, risk, tree, count);
    if (!node(level, set, b, ub, risk, tree, count)) return false;
    if (!bounded_ || risk < ub) {
      remember_exact(set, m, b, risk, tree, count);
      return true;
    }
    remember_bound(set, m, b, ub);
    return false;
  }

  // A lower bound of a subtree's risk, from what is known of it.
  double lower(int level, const ObjectSet& set, int budget) { return planted(known_lower(level, set, budget), faults_.lower_bound_excess); }

  // A child refused under a planted bound: counts the decision when the
  // true bound would have let it through.
  void note_refusal(int level, const ObjectSet& set, int size, double true_bound, double* buf) {
    if (faults_.upper_bound_deficit == 0.0) return;
    double risk = 0.0;
    int count = 0;
    if (solve(level, set, size, true_bound, risk, buf, count)) report_applied_faults(1);
  }

  double known_lower(int level, const ObjectSet& set, int budget) {
    const int m = maxlevel - level;
    if (budget <= 1 || m <= 0 || too_few_to_split(minnodesize, set.n)) return leaf_risk(set);
    return known_bound(set, m, effective_budget(budget, m));
  }

  // Searches one node with leaf budget b (already effective below the
  // root). False only when interrupted below the root.
  bool node(int level, const ObjectSet& set, int b, double ub, double& risk, double* tree,
            int& count) {
    Frame f(arena_);
    int n = set.n;
    const int m = maxlevel - level;
    int* minm = f.take<int>(npred + 1);
    int* maxm = f.take<int>(npred + 1);
    const bool root = level == 0;
    count = 1;
    // One level above the last, or two leaves at any depth: a split whose
    // children are leaves, each split costing its two leaf risks.
    if ((m == 1 || b == 2) && b >= 2 && !too_few_to_split(minnodesize, n))
      return leaf_parent(f, level, set, ub, minm, maxm, risk, tree, count);
    getminmaxmspace(&n, set.list, minm, maxm);
    const int total = candidate_total(minm, maxm, npred);
    const double h = getheterogeneity(&n, set.list);
    risk = h;
    write_leaf(tree, h);
    if (b <= 1 || total == 0 || m <= 0 || too_few_to_split(minnodesize, n)) {
      if (penalised(minnodesize, n)) tree[4] = risk = kPenaltyRisk;
      return true;
    }
    if (veryhomogeneous(&risk, &n)) return true;
    // Three leaves are a split and a parent of leaves at any depth.
    if (sorted_two_levels_ && (b == 3 || (m == 2 && b >= 4)))
      return sorted_two_levels(f, level, set, b, std::min(root ? boundh : h, ub), risk, tree,
                               count);
    double best = root ? boundh : h;
    const bool improved = split_loop(f, level, set, b, ub, best, tree, count, minm, maxm);
    if (poll_.stopped() && !root) return false;
    risk = best;
    if (root && !improved && !poll_.stopped()) risk = h;
    return true;
  }

  // Every split of the node and every division of its budget, in the
  // literal order. Returns whether the node improved on its start.
  bool split_loop(Frame& f, int level, const ObjectSet& set, int b, double ub, double& best,
                  double* tree, int& count, const int* minm, const int* maxm) {
    int n = set.n;
    const bool root = level == 0;
    const size_limited::BudgetRange range = size_limited::budget_range(b, maxlevel - level);
    int* left = f.take<int>(n);
    int* right = f.take<int>(n);
    const std::ptrdiff_t childslots = std::ptrdiff_t{2} * (b - 1) - 1;
    double* lbuf = f.take<double>(kSlotValues * childslots);
    double* rbuf = f.take<double>(kSlotValues * childslots);
    bool improved = false;
    int nleft = 0, nright = 0;
    for (int i = 1; i <= npred; ++i) {
      // A single threshold has no neighbours to bound it.
      if (ranges_ && !categorical(i) && maxm[i - 1] - minm[i - 1] >= 2 && range.admissible()) {
        if (!ordered_predictor(level, set, b, range, i, ub, best, tree, count, left, right, lbuf,
                               rbuf, improved))
          return improved;
        continue;
      }
      for (int j = minm[i - 1]; j < maxm[i - 1]; ++j) {
        if (root) {
          outputprogress(&i, &j);
          if (poll_.tick()) return improved;
        }
        if (!split_objects(i, j, set, left, nleft, right, nright)) continue;
        if (!range.admissible()) continue;
        const bool left_first = nleft > nright;
        const ObjectSet lset{nleft, left, hash_objects(left, nleft)};
        const ObjectSet rset{nright, right, hash_objects(right, nright)};
        const ObjectSet& first = left_first ? lset : rset;
        const ObjectSet& second = left_first ? rset : lset;
        double* firstbuf = left_first ? lbuf : rbuf;
        double* secondbuf = left_first ? rbuf : lbuf;
        if (bounded_) {
          if (!divide(level, b, range, lset, rset, i, j, ub, best, tree, count, lbuf, rbuf, improved))
            return improved;
          continue;
        }
        for (int b1 = range.half; b1 >= range.lowest(); --b1) {
          const int b2 = b - b1;
          double r1 = 0.0, r2 = 0.0;
          int c1 = 0, c2 = 0;
          if (!solve(level + 1, first, b1, kNoBound, r1, firstbuf, c1)) return improved;
          if (r1 >= best) break;
          if (!solve(level + 1, second, b2, kNoBound, r2, secondbuf, c2)) return improved;
          if (r1 + r2 < best) {
            best = r1 + r2;
            improved = true;
            count = write_split_tree(tree, i, j, best, lbuf, left_first ? c1 : c2, rbuf,
                                     left_first ? c2 : c1);
          }
        }
      }
    }
    return improved;
  }

  // Ordered predictor i's thresholds in ranges (see ranged_thresholds).
  bool ordered_predictor(int level, const ObjectSet& set, int b,
                         const size_limited::BudgetRange& range, int i, double ub, double& best,
                         double* tree, int& count, int* left, int* right, double* lbuf,
                         double* rbuf, bool& improved) {
    auto divide_split = [&](const ObjectSet& lset, const ObjectSet& rset, int j, double& value,
                            bool& better) {
      return divide(level, b, range, lset, rset, i, j, kNoBound, value, tree, count, lbuf, rbuf,
                    better);
    };
    // The most leaves either child can have bounds it at every division.
    auto child_bound = [&](const ObjectSet& child) { return lower(level + 1, child, range.half); };
    return ranged_thresholds(level, set, i, std::min(best, ub), best, improved, left, right,
                             divide_split, child_bound);
  }

  // Every division of the budget between the children of split (i, j), in
  // the literal order, under the bound ub: a division replaces the best
  // (its tree written) only when strictly below it. False when stopped.
  bool divide(int level, int b, const size_limited::BudgetRange& range, const ObjectSet& lset,
              const ObjectSet& rset, int i, int j, double ub, double& best, double* tree,
              int& count, double* lbuf, double* rbuf, bool& improved) {
    const bool left_first = lset.n > rset.n;
    const ObjectSet& first = left_first ? lset : rset;
    const ObjectSet& second = left_first ? rset : lset;
    double* firstbuf = left_first ? lbuf : rbuf;
    double* secondbuf = left_first ? rbuf : lbuf;
    // The first child's risk can only grow as its budget shrinks.
    double floor1 = 0.0;
    for (int b1 = range.half; b1 >= range.lowest(); --b1) {
      const int b2 = b - b1;
      double r1 = 0.0, r2 = 0.0;
      int c1 = 0, c2 = 0;
      const double cur = std::min(best, ub);
      const double lb1 = std::max(floor1, lower(level + 1, first, b1));
      const double lb2 = lower(level + 1, second, b2);
      if (!(lb1 + lb2 < cur)) {
        if (!(lb1 < best)) break;
        continue;
      }
      const double u1 = handed(room_above(cur, lb2));
      if (!solve(level + 1, first, b1, u1, r1, firstbuf, c1)) {
        if (poll_.stopped()) return false;
        note_refusal(level + 1, first, b1, room_above(cur, lb2), firstbuf);
        floor1 = std::max(floor1, u1);
        if (!(u1 < best)) break;
        continue;
      }
      floor1 = std::max(floor1, r1);
      if (r1 >= best) break;
      if (!solve(level + 1, second, b2, handed(room_above(cur, r1)), r2, secondbuf, c2)) {
        if (poll_.stopped()) return false;
        note_refusal(level + 1, second, b2, room_above(cur, r1), secondbuf);
        continue;
      }
      if (r1 + r2 < best) {
        best = r1 + r2;
        improved = true;
        count = write_split_tree(tree, i, j, best, lbuf, left_first ? c1 : c2, rbuf,
                                 left_first ? c2 : c1);
      }
    }
    return true;
  }

  // A node of three leaves, or of four two levels above the last, on
  // ordered data: its split from one sweep per threshold, then its
  // children's trees from their own searches. `risk` and `tree` hold the
  // leaf when no split is below `limit`. False only when interrupted; the
  // root then has found nothing below its bound.
  bool sorted_two_levels(Frame& f, int level, const ObjectSet& set, int b, double limit,
                         double& risk, double* tree, int& count) {
    SortedSplit s;
    const bool root = level == 0;
    const bool found = sorted_two_levels_->best_split(set.n, set.list, b, limit, root, s);
    if (poll_.stopped()) {
      if (root) risk = boundh;
      return false;
    }
    if (!found) return true;
    const SplitSides sides = split_sides(f, s.predictor, s.split, set);
    const ObjectSet& lset = sides.left;
    const ObjectSet& rset = sides.right;
    double* lbuf = f.take<double>(kSlotValues * 3);
    double* rbuf = f.take<double>(kSlotValues * 3);
    double r1 = 0.0, r2 = 0.0;
    int c1 = 0, c2 = 0;
    if (!solve(level + 1, lset, s.left_budget, kNoBound, r1, lbuf, c1) ||
        !solve(level + 1, rset, s.right_budget, kNoBound, r2, rbuf, c2)) {
      if (root) risk = boundh;
      return false;
    }
    risk = r1 + r2;
    count = write_split_tree(tree, s.predictor, s.split, risk, lbuf, c1, rbuf, c2);
    return true;
  }

  // A node whose children are leaves, one level above the last or with a
  // budget of two: each split costs its two leaf risks.
  bool leaf_parent(Frame& f, int level, const ObjectSet& set, double ub, int* minm, int* maxm,
                   double& risk, double* tree, int& count) {
    (void)ub;
    int n = set.n;
    if (squares_leaf_ && level > 0 &&
        squares_leaf_parent(*squares_leaf_, f, set, true, minm, maxm, risk, tree, count))
      return true;
    LeafSplits scan(ctx_, switches_, rows_.get(), f, n, set.list, minm, maxm);
    const int total = candidate_total(minm, maxm, npred);
    const double h = getheterogeneity(&n, set.list);
    risk = h;
    write_leaf(tree, h);
    if (total == 0 || veryhomogeneous(&risk, &n)) return true;
    const bool root = level == 0;
    double best = root ? boundh : h;
    bool improved = false;
    scan.for_each([&](const LeafPair& p) {
      if (root) {
        int i = p.predictor, j = p.split;
        outputprogress(&i, &j);
        if (poll_.tick()) return;
      }
      const bool left_first = p.nl > p.nr;
      const double r1 = left_first ? p.left : p.right;
      if (r1 >= best) return;
      const double v = r1 + (left_first ? p.right : p.left);
      if (!(v < best)) return;
      best = v;
      improved = true;
      count = 3;
      write_split(tree, p.predictor, p.split, 2, v);
      write_leaf(slot_at(tree, 2), p.left);
      write_leaf(slot_at(tree, 3), p.right);
    });
    if (poll_.stopped() && !root) return false;
    risk = best;
    if (root && !improved && !poll_.stopped()) risk = h;
    return true;
  }

  const bool bounded_;
  const bool ranges_;  // ordered thresholds in ranges
  std::unique_ptr<SortedTwoLevels> sorted_two_levels_;
  std::unique_ptr<SizeSquaresLeafParent> squares_leaf_;
};

}  // namespace

bool size_tree(int n, const int* list, int S, double* risk, double* tree, int* nodecount) {
  if (callback != 0) return false;
  bool served = true;
  // A stop the host asks for unwinds to here and is noted as the literal
  // searches note it; memory that cannot be had sends the request back to
  // the counter-mode search, which rewrites every output it owns.
  at_c_boundary([&] {
    try {
      SizeTreeEngine engine(size_risks_non_negative() && !std::isnan(boundh), S);
      engine.root(n, list, S, risk, tree, nodecount);
    } catch (const std::bad_alloc&) {
      served = false;
    }
  });
  return served;
}

bool size_risk(int n, const int* list, int S, double* risk) {
  // Beyond the row count the scratch tree could cost what the data do not need.
  const int budget = effective_budget(S, maxlevel);
  if (budget > n) return false;
  std::vector<double> tree;
  int count = 0;
  try {
    tree.resize(static_cast<std::size_t>(kSlotValues) * (2 * static_cast<std::size_t>(budget) - 1));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return size_tree(n, list, budget, risk, tree.data(), &count);
}

}  // namespace counter_free
}  // namespace dulmet
