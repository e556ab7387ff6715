// What the single-size and all-sizes counter-free tree searches share: the
// state taken once, the subtree cache and similarity bound around a solve,
// and the two-level solver that fills every budget of a node at once.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdint>
#include <memory>
#include <vector>

#include "counter_mode/binary_rows.h"
#include "measures/measures.h"
#include "rules/leaf_rule.h"
#include "counter_free/bound_math.h"
#include "counter_free/context.h"
#include "counter_free/poll.h"
#include "counter_free/set_cache.h"
#include "counter_free/size_cache.h"
#include "counter_free/size_similarity.h"
#include "counter_free/size_squares_leaf_parent.h"
#include "counter_free/size_thresholds.h"
#include "counter_free/size_two_levels.h"
#include "counter_free/threshold_search.h"
#include "hooks/callbacks.h"
#include "search/abort.h"
#include "search/scratch.h"
#include "search/seams.h"
#include "search/state.h"
#include "search/tree_record.h"
#include "splits/splits.h"

namespace dulmet {
namespace counter_free {

constexpr double kSizeNoBound = std::numeric_limits<double>::infinity();

// The least u with known + u >= limit in floating point: a child proven to
// be at least u cannot bring a sum with `known` below `limit`.
inline double room_above(double limit, double known) {
  double u = limit - known;
  while (known + u < limit) u = std::nextafter(u, kSizeNoBound);
  return u;
}

// The node's objects split by threshold j of predictor i, as getvalidsplitany
// splits them (in list order, valid when both sides hold objects and some
// object has the value j), without a branch per object on ordered
// predictors: each object is written to both sides and kept on one.
inline bool split_objects(int i, int j, const ObjectSet& set, int* left, int& nleft, int* right,
                          int& nright) {
  int n = set.n;
  if (categorical(i)) return getvalidsplitany(&j, &i, &n, set.list, &nleft, left, &nright, right);
  abort_tick();
  const ByObject<int> column = mscol(i);
  int l = 0, r = 0;
  bool hit = false;
  for (int t = 0; t < n; ++t) {
    const int o = set.list[t];
    const int v = column[o];
    left[l] = o;
    right[r] = o;
    const bool goes_left = v <= j;
    l += goes_left;
    r += !goes_left;
    hit |= v == j;
  }
  nleft = l;
  nright = r;
  return l > 0 && r > 0 && hit;
}

// The two sides of a node's split, in scratch of `f`, each with its hash
// for the caches.
struct SplitSides {
  ObjectSet left, right;
};
inline SplitSides split_sides(Frame& f, int i, int j, const ObjectSet& set) {
  int* left = f.take<int>(set.n);
  int* right = f.take<int>(set.n);
  int nleft = 0, nright = 0;
  split_objects(i, j, set, left, nleft, right, nright);
  return {ObjectSet{nleft, left, hash_objects(left, nleft)},
          ObjectSet{nright, right, hash_objects(right, nright)}};
}

class SizeEngineCore {
 protected:
  // Similar sets keep one risk per budget; beyond this many they are not kept.
  static constexpr int kSimilarityBudgets = 4096;

  // `top` is the root's budget as capped by the levels; the two-level
  // solver is used only when `two_levels_wanted`.
  SizeEngineCore(bool bounded, int top, bool two_levels_wanted)
      : faults_(faults_to_plant()), cache_(accelerations().cache_budget_bytes, nobs + 1) {
    // Misclassification without penalised leaves or homogeneity stops.
    if (bounded && measure == 1 && no_leaf_penalised(minnodesize) && !(minh > 0.0) && top <= kSimilarityBudgets)
      similar_ = std::make_unique<SimilarityBound>(maxlevel, top, ndep);
    rows_ = BinaryRows::for_data(ctx_);
    if (!two_levels_wanted || !accelerations().count_kernel) return;
    if (rows_ && TwoLevelSolver::affordable(rows_->classes()))
      two_levels_ = std::make_unique<TwoLevelSolver>(*rows_);
    else if (measure == 0)
      two_levels_ = TwoLevelSolver::for_squares();
  }

  // Sums of squares have no lower bound but the cache's; without the
  // two-level solver, children cut short by an upper bound are searched
  // again under a higher one, which cost more than it saved (measured on
  // the binarised sets), so they are searched in full there.
  bool squares_bounds_pay() const { return measure != 0 || two_levels_ != nullptr; }

  double leaf_risk(const ObjectSet& set) {
    if (penalised(minnodesize, set.n)) return kPenaltyRisk;
    int n = set.n;
    return getheterogeneity(&n, set.list);
  }

  // What a test planted shifts a bound; it counts every use.
  static double planted(double bound, double shift) {
    if (shift == 0.0) return bound;
    report_applied_faults(1);
    return bound + shift;
  }

  // A bound handed to a child, less what a test planted.
  double handed(double bound) const { return bound - faults_.upper_bound_deficit; }

  // What the cache says of budget b over m levels. 1: exact, in risk and
  // tree; 0: proven not below ub (bounded only); -1: to be searched.
  int recall(const ObjectSet& set, int m, int b, bool bounded, double ub, double& risk,
             double* tree, int& count) {
    const SizeResult* hit = cache_.find(set, m, b);
    if (!hit) return -1;
    if (hit->exact) {
      risk = hit->value;
      count = hit->nodecount;
      copy_slots(tree, hit->slots, count);
      return 1;
    }
    return bounded && !(hit->value < ub) ? 0 : -1;
  }

  void remember_exact(const ObjectSet& set, int m, int b, double risk, const double* tree,
                      int count) {
    cache_.keep_exact(set, m, b, risk, tree, count);
    if (similar_) similar_->keep(m, b, set.n, set.list, risk);
  }

  void remember_bound(const ObjectSet& set, int m, int b, double ub) {
    cache_.keep_bound(set, m, b, ub);
  }

  // The best lower bound known of budget b over m levels, from the cache
  // (this entry, and those of as many levels and leaves or more) and the
  // similar sets. Only for least risks (bounded searches).
  double known_bound(const ObjectSet& set, int m, int b) {
    const SizeResult* hit = cache_.find(set, m, b);
    if (hit && hit->exact) return hit->value;
    const double known = cache_.bound_from_larger(set, m, b);
    return similar_ ? std::max(known, similar_->bound(m, b, set.n, set.list)) : known;
  }

  // Every budget of a node two levels above the last at once; all go into
  // the cache. `every_size` picks the all-sizes search's tie order.
  bool two_levels(const ObjectSet& set, int b, bool every_size, double& risk, double* tree,
                  int& count) {
    Frame f(arena_);
    TwoLevelResult* results = f.take<TwoLevelResult>(3);
    // Two leaves need no pair counts; a larger budget solves all three.
    const int solved = b == 2 ? 1 : 3;
    two_levels_->solve(f, set.n, set.list, results, every_size, solved == 1);
    for (int k = 0; k < solved; ++k)
      remember_exact(set, 2, k + 2, results[k].risk, results[k].slots, results[k].nodecount);
    const TwoLevelResult& mine = results[std::min(b, 4) - 2];
    risk = mine.risk;
    count = mine.nodecount;
    copy_slots(tree, mine.slots, count);
    return true;
  }

  // A parent of leaves below the root for sums of squares, from the node's
  // value orders: the leaf when no split is strictly below its risk, else
  // the first strictly least split. False, having decided nothing, where
  // the sweep cannot tell, or (`first_child_prunes`, for a scan that
  // passes over a split whose first child alone is not below the best so
  // far) where that scan could choose otherwise.
  bool squares_leaf_parent(SizeSquaresLeafParent& solver, Frame& f, const ObjectSet& set,
                           bool first_child_prunes, int* minm, int* maxm, double& risk,
                           double* tree, int& count) {
    int n = set.n;
    getminmaxmspace(&n, set.list, minm, maxm);
    const double h = getheterogeneity(&n, set.list);
    risk = h;
    write_leaf(tree, h);
    count = 1;
    if (candidate_total(minm, maxm, npred) == 0 || veryhomogeneous(&risk, &n)) return true;
    int i = 0, j = 0;
    const auto answer = solver.best(n, set.list, h, i, j);
    if (answer == SizeSquaresLeafParent::Answer::unknown) return false;
    if (answer == SizeSquaresLeafParent::Answer::leaf) return true;
    int* left = f.take<int>(n);
    int* right = f.take<int>(n);
    int nleft = 0, nright = 0;
    split_objects(i, j, set, left, nleft, right, nright);
    const double l = leaf_risk(ObjectSet{nleft, left, 0});
    const double r = leaf_risk(ObjectSet{nright, right, 0});
    // The first least split is that scan's choice only when its first
    // child costs no more than the split.
    if (first_child_prunes && (nleft > nright ? l : r) > l + r) {
      risk = h;
      return false;
    }
    risk = l + r;
    count = 3;
    write_split(tree, i, j, 2, risk);
    write_leaf(slot_at(tree, 2), l);
    write_leaf(slot_at(tree, 3), r);
    return true;
  }

  // The thresholds of ordered predictor i of a node searched in ranges,
  // below `limit`: a child's optimum only grows as objects join it,
  // whatever its budget, and a split's falls by at most the weight moved,
  // so two evaluated thresholds bound every split between them; the first
  // strictly best threshold still wins. `divide(lset, rset, j, value,
  // better)` searches every budget division of split j below `value`,
  // lowering it and writing the tree when one is strictly below (false
  // when stopped); `child_bound(set)` bounds a child at the most leaves it
  // can get. Updates `best` and `found`; false when stopped.
  template <class Divide, class ChildBound>
  bool ranged_thresholds(int level, const ObjectSet& set, int i, double limit, double& best,
                         bool& found, int* left, int* right, Divide&& divide,
                         ChildBound&& child_bound) {
    Frame g(arena_);
    const OrderedThresholds cuts(g, set.n, set.list, mscol(i), ByObject<double>(move_weight_.data()));
    ThresholdSearch search(cuts.count(), limit, risk_rounding(measure));
    search.set_moves(cuts.weight_below(), cuts.weight_all());
    // A division below `below` writes its tree: nothing past the bar.
    search.reach_past_bar(false);
    bool stopped = false;
    const bool root = level == 0;
    int evaluated = 0;
    auto eval = [&](int k, double below, double, double) {
      const int j = cuts.value(k);
      if (root) {
        // Thresholds go out of order: the share shown is that of those
        // evaluated, which never goes back.
        const std::int64_t span = cuts.value(cuts.count() - 1) - cuts.value(0);
        int shown = cuts.value(0) + static_cast<int>(span * evaluated++ / cuts.count());
        outputprogress(&i, &shown);
        if (poll_.tick()) {
          stopped = true;
          return ThresholdValue{};
        }
      }
      int nleft = 0, nright = 0;
      split_objects(i, j, set, left, nleft, right, nright);
      const ObjectSet lset{nleft, left, hash_objects(left, nleft)};
      const ObjectSet rset{nright, right, hash_objects(right, nright)};
      double value = below;
      bool better = false;
      stopped = !divide(lset, rset, j, value, better);
      ThresholdValue v;
      v.exact = better;  // a tree of that risk is written, interrupted or not
      v.sum = better ? value : below;
      v.left = planted(child_bound(lset), faults_.threshold_bound_excess);
      v.right = planted(child_bound(rset), faults_.threshold_bound_excess);
      return v;
    };
    const int k = search.run(true, eval, [&] { return stopped || poll_.stopped(); });
    if (k >= 0) {
      best = search.best_value();
      found = true;
    }
    return !(stopped || poll_.stopped());
  }

  // Children's optima grow as objects join them and fall by at most an
  // object's weight as it leaves (count measures without penalised leaves
  // or homogeneity stops): thresholds may go in ranges.
  static bool ranges_hold(bool bounded) {
    return bounded && (measure == 1 || measure == 3) && no_leaf_penalised(minnodesize) &&
           !(minh > 0.0);
  }
  void take_move_weights() { move_weight_ = object_move_weights(); }

  // What the searches read of the search state, taken once.
  SearchContext ctx_ = SearchContext::from_state();
  const Accelerations switches_ = accelerations();
  const PlantedFaults faults_;
  Arena arena_;
  SizeCache cache_;
  std::unique_ptr<BinaryRows> rows_;
  std::unique_ptr<TwoLevelSolver> two_levels_;
  std::unique_ptr<SimilarityBound> similar_;
  std::vector<double> move_weight_;  // by object, for ranged thresholds
  Poll poll_;
};

}  // namespace counter_free
}  // namespace dulmet
