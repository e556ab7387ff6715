// The sorted-scan depth searches, accelerated. Children come from the
// parent's sorted arrays, so their lists are in sort order rather than the
// parent's order. For the class measures (1 and 3) a node's risk depends on
// its class counts only, so everything a subtree yields (risk, record,
// counters, deepest level) depends on its object set alone: the cache is
// keyed by the objects in ascending order, and the parents of leaves are
// solved from class counts. Regression sums depend on the object order, so
// it gets neither.
#include "depth/fast_sorted.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "depth/fast_depth.h"
#include "depth/leaf_parent_scan.h"
#include "depth/leaf_splits.h"
#include "hooks/callbacks.h"
#include "measures/measures.h"
#include "rules/child_order.h"
#include "rules/leaf_rule.h"
#include "rules/limit_records.h"
#include "rules/poll_rule.h"
#include "search/accelerations.h"
#include "search/counters.h"
#include "search/scratch.h"
#include "search/state.h"
#include "search/subtree_cache.h"
#include "search/subtree_effect.h"
#include "search/tree_record.h"
#include "splits/splits.h"

namespace dulmet {
namespace {

// Slots of one side's subtree below a node at `level`.
std::ptrdiff_t side_slots(int level) { return full_slots(maxlevel - level); }

bool polled(int level) { return polls_at(current_limits(), level); }

bool order_free_measure() { return measure == 1 || measure == 3; }

template <bool Record>
class SortedEngine {
 public:
  explicit SortedEngine(const Accelerations& a)
      : switches_(a),
        order_free_(order_free_measure()),
        cache_(a.subtree_cache && order_free_ ? a.cache_budget_bytes : 0) {
    if (a.count_kernel && order_free_) rows_ = BinaryRows::for_current_data();
  }

  void visit(int level, int n, const int* list, double* risk, double* tree) {
    if (switches_.leaf_shortcut && level >= maxlevel) return last_level_leaf(level, n, list, risk, tree);
    if (polled(level) || !switches_.subtree_cache || !order_free_)
      return solve(level, n, list, risk, tree);
    remembered(level, n, list, risk, tree);
  }

 private:
  static std::ptrdiff_t output_values(int level) {
    return 1 + (Record ? kSlotValues * (2 * side_slots(level) + 1) : 0);
  }

  void solve(int level, int n, const int* list, double* risk, double* tree) {
    if (!polled(level) && switches_.count_kernel && order_free_ && level == maxlevel - 1)
      return leaf_parent(level, n, list, risk, tree);
    node(level, n, list, risk, tree);
  }

  void remembered(int level, int n, const int* list, double* risk, double* tree) {
    Frame f(arena_);
    int* key = f.take<int>(n);
    std::copy(list, list + n, key);
    std::sort(key, key + n);
    const std::ptrdiff_t values = output_values(level);
    SubtreeCache::Entry hit;
    if (cache_.find(level, 0, n, key, hit)) {
      *risk = hit.values[0];
      if (Record) std::copy(hit.values + 1, hit.values + values, tree);
      replay(hit.effect);
      return;
    }
    EffectScope measured;
    solve(level, n, list, risk, tree);
    const SubtreeEffect effect = measured.finish();
    double* packed = f.take<double>(values);
    packed[0] = *risk;
    if (Record) std::copy(tree, tree + (values - 1), packed + 1);
    cache_.insert(level, 0, n, key, packed, static_cast<int>(values), effect);
  }

  // A node at the last level is a leaf whatever its value ranges are.
  void last_level_leaf(int level, int n, const int* list, double* risk, double* tree) {
    bump(nn);
    const double h = leaf_risk(current_limits(), n, getheterogeneity(&n, list));
    note_leaf_depth(level);
    *risk = h;
    if (Record) write_leaf(tree, h);
  }

  // Evaluates the node as a leaf, writes its leaf record and says whether
  // it stays one (its risk then final).
  static bool settle_leaf(int level, int n, const int* list, const int* minm, const int* maxm,
                          double* risk, double* tree) {
    const int total = candidate_total(minm, maxm, npred);
    *risk = getheterogeneity(&n, list);
    if (Record) {
      write_leaf(tree, *risk);
      clear_slots(slot_at(tree, 2), 2 * side_slots(level));
    }
    const SearchLimits lim = current_limits();
    if (!stays_leaf(lim, total, level, n, *risk)) return false;
    note_leaf_depth(level);
    if (penalised(lim, n)) {
      *risk = kPenaltyRisk;
      if (Record) tree[4] = kPenaltyRisk;
    }
    return true;
  }

  void node(int level, int n, const int* list, double* riskout, double* tree) {
    Frame f(arena_);
    bump(nn);
    int* minm = f.take<int>(npred);
    int* maxm = f.take<int>(npred);
    getminmaxmspace(&n, list, minm, maxm);
    if (settle_leaf(level, n, list, minm, maxm, riskout, tree)) return;
    double& risk = *riskout;
    const std::ptrdiff_t K = Record ? side_slots(level) : 0;
    int* left = f.take<int>(n);
    int* right = f.take<int>(n);
    double* lrec = Record ? f.take<double>(kSlotValues * K) : nullptr;
    double* rrec = Record ? f.take<double>(kSlotValues * K) : nullptr;
    const int below = level + 1;
    for (int i = 1; i <= npred; ++i) {
      int v = 0, nl = 0, nr = 0;
      setupvalidnextsplit(&v, &i, &n, list, &nl, left, &nr, right);
      while (getvalidnextsplit(&v, &i, &n, &nl, &nr, left)) {
        if (interrupted_at(current_limits(), level, i, v)) return;
        bump(ns);
        double rl = 0.0, rr = 0.0;
        // The second child only when the first alone beats the best so far.
        if (right_goes_first(ChildOrder::fewer_first, nl, nr)) {
          visit(below, nr, right, &rr, rrec);
          if (!(rr < risk)) continue;
          visit(below, nl, left, &rl, lrec);
        } else {
          visit(below, nl, left, &rl, lrec);
          if (!(rl < risk)) continue;
          visit(below, nr, right, &rr, rrec);
        }
        const double sum = rl + rr;
        if (!(risk > sum)) continue;
        risk = sum;
        if (!Record) continue;
        write_split(tree, i, v, static_cast<int>(K + 1), sum);
        copy_slots(slot_at(tree, 2), lrec, K);
        copy_slots(slot_at(tree, K + 2), rrec, K);
      }
    }
  }

  // The sorted scan splits every predictor at its distinct values, so the
  // kernel needs the node's value range of categorical predictors too.
  static void value_ranges(int n, const int* list, int* minm, int* maxm) {
    for (int i = 1; i <= npred; ++i) {
      if (!categorical(i) || n == 0) continue;
      const int* column = mscol(i);
      int lo = column[list[0]], hi = lo;
      for (int t = 1; t < n; ++t) {
        lo = std::min(lo, column[list[t]]);
        hi = std::max(hi, column[list[t]]);
      }
      minm[i - 1] = lo;
      maxm[i - 1] = hi;
    }
  }

  // A node one level above the last: both children are leaves, so each
  // split costs a sweep over class counts instead of two child searches.
  void leaf_parent(int level, int n, const int* list, double* riskout, double* tree) {
    Frame f(arena_);
    bump(nn);
    int* minm = f.take<int>(npred);
    int* maxm = f.take<int>(npred);
    if (rows_) {
      // Two-valued ordered data: counts for every predictor in one pass.
      LeafSplits scan(rows_.get(), f, n, list, minm, maxm);
      if (settle_leaf(level, n, list, minm, maxm, riskout, tree)) return;
      return split_into_leaves(scan, level, riskout, tree);
    }
    getminmaxmspace(&n, list, minm, maxm);
    if (settle_leaf(level, n, list, minm, maxm, riskout, tree)) return;
    value_ranges(n, list, minm, maxm);
    LeafParentScan scan(f, n, list, minm, maxm, true);
    split_into_leaves(scan, level, riskout, tree);
  }

  template <class Scan>
  void split_into_leaves(Scan& scan, int level, double* riskout, double* tree) {
    double risk = *riskout;
    const int leaves = level + 1;
    scan.for_each([&](const LeafPair& s) {
      bump(ns);
      bump(nn);
      note_leaf_depth(leaves);
      const double first =
          right_goes_first(ChildOrder::fewer_first, s.nl, s.nr) ? s.right : s.left;
      if (!(first < risk)) return;
      bump(nn);
      const double sum = s.left + s.right;
      if (!(risk > sum)) return;
      risk = sum;
      if (!Record) return;
      write_split(tree, s.predictor, s.split, 2, sum);
      write_leaf(slot_at(tree, 2), s.left);
      write_leaf(slot_at(tree, 3), s.right);
    });
    *riskout = risk;
  }

  Accelerations switches_;
  bool order_free_;
  Arena arena_;
  SubtreeCache cache_;
  std::unique_ptr<BinaryRows> rows_;
};

template <bool Record>
void run(int level, int n, const int* list, double* risk, double* tree) {
  SortedEngine<Record> engine(accelerations());
  engine.visit(level, n, list, risk, tree);
}
}  // namespace

void fast_depth_sorted(int level, int n, const int* list, double* risk) {
  run<false>(level, n, list, risk, nullptr);
}
void fast_depth_tree_sorted(int level, int n, const int* list, double* risk, double* tree) {
  run<true>(level, n, list, risk, tree);
}
}  // namespace dulmet
