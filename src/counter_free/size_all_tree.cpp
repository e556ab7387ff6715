// The all-sizes search with tree recording, without counters.
//
// Entry s of a node is its tree of at most s leaves: the entry for s - 1,
// unless a split with children of sizes s - k and k (splits in order, k
// ascending) does strictly better, and then the first that does best.
// Entries do not depend on the node's own size limit, and sizes beyond
// what the levels left hold repeat the largest, so each (object set,
// levels, size) is solved once. With non-negative leaf risks each entry
// is the least risk of the admissible trees, and an entry is searched
// under an upper bound like the single-size search's subtrees; otherwise
// (sums of squares that may round below zero) the children are solved in
// full and the cache alone saves the work.
#include <cstddef>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>

#include "counter_mode/binary_rows.h"
#include "counter_mode/leaf_splits.h"
#include "hooks/callbacks.h"
#include "measures/measures.h"
#include "counter_free/poll.h"
#include "counter_free/set_cache.h"
#include "counter_free/size_core.h"
#include "counter_free/size_cache.h"
#include "counter_free/size_search.h"
#include "counter_free/size_similarity.h"
#include "counter_free/size_squares_leaf_parent.h"
#include "counter_free/size_two_levels.h"
#include "counter_free/size_two_levels_sorted.h"
#include "search/failure.h"
#include "search/scratch.h"
#include "search/seams.h"
#include "search/state.h"
#include "search/tree_record.h"
#include "splits/splits.h"

namespace dulmet {
namespace counter_free {
namespace {

constexpr double kNoBound = kSizeNoBound;

// Sizes beyond what the levels left hold repeat the largest (that rests
// on entries being least risks, so only with non-negative leaf risks).
int size_cap(bool bounded, int s, int levels) {
  if (!bounded || levels >= 31) return s;
  return static_cast<int>(std::min<std::int64_t>(s, std::int64_t{1} << levels));
}

// One entry being built: its risk and tree.
struct Entry {
  double risk = 0.0;
  int count = 1;
  double* slots = nullptr;  // room for 2s - 1 slots
};

class AllSizesTreeEngine : private SizeEngineCore {
 public:
  // The two-level solver's entries are least risks, so it needs bounded.
  AllSizesTreeEngine(bool bounded, int S)
      : SizeEngineCore(bounded, size_cap(true, S, maxlevel), bounded),
        non_negative_(bounded),
        bounded_(bounded && squares_bounds_pay()),
        ranges_(ranges_hold(bounded_)) {
    if (ranges_) take_move_weights();
    if (bounded_ && !two_levels_ && switches_.count_kernel)
      sorted_two_levels_ = SortedTwoLevels::for_request(poll_);
    if (sorted_two_levels_) {
      sorted_two_levels_->set_order(DivisionOrder::left_two_first);
      sorted_two_levels_->plant(faults_.threshold_bound_excess);
    }
    if (measure == 0 && !two_levels_ && switches_.count_kernel)
      squares_leaf_ = SizeSquaresLeafParent::for_request();
  }

  // risks(1..S) and the trees, size fastest, as the driver lays them out;
  // without `trees` (and `counts`) the risks alone.
  void root(int n, const int* list, int S, double* risks, double* trees, int* counts) {
    const ObjectSet set{n, list, hash_objects(list, n)};
    const std::ptrdiff_t slots = std::ptrdiff_t{2} * S - 1;
    Frame f(arena_);
    double* tree = f.take<double>(kSlotValues * slots);
    double risk = 0.0;
    int count = 1;
    for (int s = 1; s <= S; ++s) {
      if (!poll_.stopped() && !solve(0, set, s, kNoBound, risk, tree, count) && s == 1) {
        // Interrupted at once: the root alone.
        risk = leaf_risk(set);
        write_leaf(tree, risk);
        count = 1;
      }
      risks[s - 1] = risk;
      if (!trees) continue;
      counts[s - 1] = count;
      for (std::ptrdiff_t k = 1; k <= slots; ++k)
        for (int v = 1; v <= kSlotValues; ++v)
          trees[(s - 1) + static_cast<std::ptrdiff_t>(S) * ((v - 1) + kSlotValues * (k - 1))] =
              k <= count ? tree[kSlotValues * (k - 1) + (v - 1)] : -1.0;
    }
  }

 private:

  // A child refused under a planted bound: counts the decision when the
  // true bound would have let it through.
  void note_refusal(int level, const ObjectSet& set, int size, double true_bound, double* buf) {
    if (faults_.upper_bound_deficit == 0.0) return;
    double risk = 0.0;
    int count = 0;
    if (solve(level, set, size, true_bound, risk, buf, count)) report_applied_faults(1);
  }

  double lower(int level, const ObjectSet& set, int s) {
    const int m = maxlevel - level;
    double v = 0.0;
    if (s <= 1 || m <= 0 || too_few_to_split(minnodesize, set.n)) {
      v = leaf_risk(set);
    } else {
      v = known_bound(set, m, size_cap(bounded_, s, m));
    }
    return planted(v, faults_.lower_bound_excess);
  }

  // Entry s of a subtree. True: exact, in risk and tree. False: at least
  // ub, or interrupted.
  bool solve(int level, const ObjectSet& set, int s, double ub, double& risk, double* tree,
             int& count) {
    if (poll_.tick()) return false;
    const int m = maxlevel - level;
    count = 1;
    if (s <= 1 || m <= 0 || too_few_to_split(minnodesize, set.n)) {
      risk = leaf_risk(set);
      write_leaf(tree, risk);
      return true;
    }
    const int e = size_cap(bounded_, s, m);
    const int cached = recall(set, m, e, bounded_, ub, risk, tree, count);
    if (cached >= 0) return cached == 1;
    if (m == 2 && two_levels_ && level > 0) return two_levels(set, e, true, risk, tree, count);
    if (squares_leaf_ && level > 0 && (e == 2 || m == 1) &&
        squares_entry(set, m, e, risk, tree, count))
      return true;
    if (e == 2 && level > 0 && non_negative_) return leaf_pair_entry(set, m, risk, tree, count);
    const int outcome = entry(level, set, e, ub, risk, tree, count);
    if (outcome < 0) return false;
    if (outcome > 0) {
      remember_exact(set, m, e, risk, tree, count);
      return true;
    }
    remember_bound(set, m, e, ub);
    return false;
  }

  // Builds entry s (at least 2, within the levels left) of a node that
  // may split. 1: exact; 0: at least ub; -1: interrupted.
  int entry(int level, const ObjectSet& set, int s, double ub, double& risk, double* tree,
            int& count) {
    Frame f(arena_);
    int n = set.n;
    int* minm = f.take<int>(npred + 1);
    int* maxm = f.take<int>(npred + 1);
    getminmaxmspace(&n, set.list, minm, maxm);
    const int total = candidate_total(minm, maxm, npred);
    double h = getheterogeneity(&n, set.list);
    risk = h;
    write_leaf(tree, h);
    if (total == 0 || veryhomogeneous(&h, &n)) return 1;
    // The entry for one size less.
    double prev = 0.0;
    int prevcount = 1;
    double* prevtree = f.take<double>(kSlotValues * (std::ptrdiff_t{2} * s - 3));
    const bool prev_known = solve(level, set, s - 1, ub, prev, prevtree, prevcount);
    if (poll_.stopped()) return -1;
    if (!bounded_ && !prev_known) return -1;
    if (sorted_two_levels_ && (s == 3 || (maxlevel - level == 2 && s >= 4)))
      return sorted_entry(f, level, set, s, ub, prev_known, prev, prevtree, prevcount, risk, tree,
                          count);
    // Bounded: only a candidate strictly below the smaller size's entry
    // (and ub) matters. Otherwise as the literal convolution: from the
    // leaf, every strictly better candidate, then the smaller size's entry
    // unless the result is strictly below it.
    double best = !bounded_ ? h : prev_known ? std::min(prev, ub) : ub;
    bool found = false;
    int* left = f.take<int>(n);
    int* right = f.take<int>(n);
    const std::ptrdiff_t childslots = std::ptrdiff_t{2} * (s - 1) - 1;
    double* lbuf = f.take<double>(kSlotValues * childslots);
    double* rbuf = f.take<double>(kSlotValues * childslots);
    const bool root = level == 0;
    int nleft = 0, nright = 0;
    for (int i = 1; i <= npred; ++i) {
      // A single threshold has no neighbours to bound it.
      if (ranges_ && !categorical(i) && maxm[i - 1] - minm[i - 1] >= 2) {
        if (!ordered_predictor(level, set, s, i, best, found, tree, count, left, right, lbuf, rbuf))
          return -1;
        continue;
      }
      for (int j = minm[i - 1]; j < maxm[i - 1]; ++j) {
        if (root) outputprogress(&i, &j);
        if (root && poll_.tick()) return -1;
        if (!split_objects(i, j, set, left, nleft, right, nright)) continue;
        const ObjectSet lset{nleft, left, hash_objects(left, nleft)};
        const ObjectSet rset{nright, right, hash_objects(right, nright)};
        if (bounded_) {
          if (!divide(level, s, lset, rset, i, j, best, found, tree, count, lbuf, rbuf)) return -1;
          continue;
        }
        for (int k = 1; k < s; ++k) {
          double rl = 0.0, rr = 0.0;
          int cl = 0, cr = 0;
          // The child of fewer leaves first: with non-negative risks a sum
          // is never below either part, so a part alone not below the best
          // spares the other's search.
          const bool right_first = k < s - k;
          if (!(right_first ? solve(level + 1, rset, k, kNoBound, rr, rbuf, cr)
                            : solve(level + 1, lset, s - k, kNoBound, rl, lbuf, cl)))
            return -1;
          if (non_negative_ && !((right_first ? rr : rl) < best)) continue;
          if (!(right_first ? solve(level + 1, lset, s - k, kNoBound, rl, lbuf, cl)
                            : solve(level + 1, rset, k, kNoBound, rr, rbuf, cr)))
            return -1;
          const double v = rl + rr;
          if (!(v < best)) continue;
          best = v;
          found = true;
          count = write_split_tree(tree, i, j, v, lbuf, cl, rbuf, cr);
        }
      }
    }
    if (!bounded_) {
      if (!(best >= prev)) {
        risk = best;
        return 1;
      }
    } else if (found) {
      risk = best;
      return 1;
    }
    // Candidates between ub and the smaller size's entry were not looked at.
    if (!prev_known || (bounded_ && prev > ub)) return 0;
    risk = prev;
    count = prevcount;
    copy_slots(tree, prevtree, count);
    return 1;
  }

  // Entry 2 of a node below the root for sums of squares, and every entry
  // one level above the last (each repeats entry 2: the same splits of two
  // leaves, of finite risks, none strictly below itself), from the node's
  // value orders. False, having decided nothing, where they cannot tell.
  bool squares_entry(const ObjectSet& set, int m, int e, double& risk, double* tree, int& count) {
    Frame f(arena_);
    int* minm = f.take<int>(npred + 1);
    int* maxm = f.take<int>(npred + 1);
    if (!squares_leaf_parent(*squares_leaf_, f, set, false, minm, maxm, risk, tree, count))
      return false;
    remember_exact(set, m, e, risk, tree, count);
    return true;
  }

  // Entry 2 of a node below the root: the first split into two leaves
  // strictly below the leaf, from the count kernel's scan of the node's
  // splits in order. False when interrupted.
  bool leaf_pair_entry(const ObjectSet& set, int m, double& risk, double* tree, int& count) {
    Frame f(arena_);
    int n = set.n;
    int* minm = f.take<int>(npred + 1);
    int* maxm = f.take<int>(npred + 1);
    LeafSplits scan(ctx_, switches_, rows_.get(), f, n, set.list, minm, maxm);
    double h = getheterogeneity(&n, set.list);
    risk = h;
    write_leaf(tree, h);
    count = 1;
    if (candidate_total(minm, maxm, npred) > 0 && !veryhomogeneous(&h, &n)) {
      scan.for_each([&](const LeafPair& p) {
        const double v = p.left + p.right;
        if (!(v < risk)) return;
        risk = v;
        count = 3;
        write_split(tree, p.predictor, p.split, 2, v);
        write_leaf(slot_at(tree, 2), p.left);
        write_leaf(slot_at(tree, 3), p.right);
      });
      if (poll_.stopped()) return false;
    }
    remember_exact(set, m, 2, risk, tree, count);
    return true;
  }

  // Entry s of a node of three leaves, or of four two levels above the
  // last, on ordered data: the first split strictly below the smaller
  // size's entry (and ub) from one sweep per threshold, its children's
  // trees from their own entries; else the smaller size's entry, as entry()
  // ends. Same outcomes as entry().
  int sorted_entry(Frame& f, int level, const ObjectSet& set, int s, double ub, bool prev_known,
                   double prev, const double* prevtree, int prevcount, double& risk, double* tree,
                   int& count) {
    const double limit = prev_known ? std::min(prev, ub) : ub;
    SortedSplit split;
    const bool found =
        sorted_two_levels_->best_split(set.n, set.list, s, limit, level == 0, split);
    if (poll_.stopped()) return -1;
    if (found) {
      const SplitSides sides = split_sides(f, split.predictor, split.split, set);
      const ObjectSet& lset = sides.left;
      const ObjectSet& rset = sides.right;
      double* lbuf = f.take<double>(kSlotValues * 3);
      double* rbuf = f.take<double>(kSlotValues * 3);
      double rl = 0.0, rr = 0.0;
      int cl = 0, cr = 0;
      if (!solve(level + 1, lset, split.left_budget, kNoBound, rl, lbuf, cl) ||
          !solve(level + 1, rset, split.right_budget, kNoBound, rr, rbuf, cr))
        return -1;
      risk = rl + rr;
      count = write_split_tree(tree, split.predictor, split.split, risk, lbuf, cl, rbuf, cr);
      return 1;
    }
    if (!prev_known || prev > ub) return 0;
    risk = prev;
    count = prevcount;
    copy_slots(tree, prevtree, count);
    return 1;
  }

  // Every division of entry s between the children of split (i, j), in
  // the literal order: one replaces the best (its tree written) only when
  // strictly below it. False when stopped.
  bool divide(int level, int s, const ObjectSet& lset, const ObjectSet& rset, int i, int j,
              double& best, bool& found, double* tree, int& count, double* lbuf, double* rbuf) {
    for (int k = 1; k < s; ++k) {
      double rl = 0.0, rr = 0.0;
      int cl = 0, cr = 0;
      const double lbl = lower(level + 1, lset, s - k), lbr = lower(level + 1, rset, k);
      if (!(lbl + lbr < best)) continue;
      if (!solve(level + 1, lset, s - k, handed(room_above(best, lbr)), rl, lbuf, cl)) {
        if (poll_.stopped()) return false;
        note_refusal(level + 1, lset, s - k, room_above(best, lbr), lbuf);
        continue;
      }
      if (!solve(level + 1, rset, k, handed(room_above(best, rl)), rr, rbuf, cr)) {
        if (poll_.stopped()) return false;
        note_refusal(level + 1, rset, k, room_above(best, rl), rbuf);
        continue;
      }
      const double v = rl + rr;
      if (!(v < best)) continue;
      best = v;
      found = true;
      count = write_split_tree(tree, i, j, v, lbuf, cl, rbuf, cr);
    }
    return true;
  }

  // Ordered predictor i's thresholds in ranges (see ranged_thresholds).
  bool ordered_predictor(int level, const ObjectSet& set, int s, int i, double& best, bool& found,
                         double* tree, int& count, int* left, int* right, double* lbuf,
                         double* rbuf) {
    auto divide_split = [&](const ObjectSet& lset, const ObjectSet& rset, int j, double& value,
                            bool& better) {
      return divide(level, s, lset, rset, i, j, value, better, tree, count, lbuf, rbuf);
    };
    // Each child gets at most s - 1 leaves.
    auto child_bound = [&](const ObjectSet& child) { return lower(level + 1, child, s - 1); };
    return ranged_thresholds(level, set, i, best, best, found, left, right, divide_split,
                             child_bound);
  }

  const bool non_negative_;  // every leaf risk is a non-negative number
  const bool bounded_;
  const bool ranges_;  // ordered thresholds in ranges
  std::unique_ptr<SortedTwoLevels> sorted_two_levels_;
  std::unique_ptr<SizeSquaresLeafParent> squares_leaf_;
};

}  // namespace

bool size_risks_all(int n, const int* list, int S, double* risks) {
  // Each size's scratch tree grows with it: beyond the row count it could
  // cost what the data do not need.
  if (S > n) return false;
  return size_tree_all(n, list, S, risks, nullptr, nullptr);
}

bool size_tree_all(int n, const int* list, int S, double* risks, double* trees, int* counts) {
  if (callback != 0) return false;
  bool served = true;
  // A stop the host asks for unwinds to here and is noted as the literal
  // searches note it; memory that cannot be had sends the request back to
  // the counter-mode search, which rewrites every output it owns.
  at_c_boundary([&] {
    try {
      AllSizesTreeEngine engine(size_risks_non_negative(), S);
      engine.root(n, list, S, risks, trees, counts);
    } catch (const std::bad_alloc&) {
      served = false;
    }
  });
  return served;
}

}  // namespace counter_free
}  // namespace dulmet
