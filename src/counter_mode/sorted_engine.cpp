// The sorted-scan depth searches, accelerated. Children come from the
// parent's sorted arrays, so their lists are in sort order rather than the
// parent's order. For the class measures (1 and 3) a node's risk depends on
// its class counts only, so everything a subtree yields (risk, record,
// counters, deepest level) depends on its object set alone: the cache is
// keyed by the objects in ascending order, and the parents of leaves are
// solved from class counts. Regression sums depend on the object order, so
// it gets neither.
#include <algorithm>
#include <cstdint>
#include <memory>

#include "counter_mode/engines.h"
#include "counter_mode/leaf_parent_scan.h"
#include "counter_mode/leaf_splits.h"
#include "counter_mode/node_driver.h"
#include "measures/measures.h"
#include "rules/child_order.h"
#include "rules/leaf_rule.h"
#include "rules/limit_records.h"
#include "search/tree_record.h"
#include "splits/splits.h"

namespace dulmet {
namespace {

bool order_free(const SearchContext& c) { return c.measure == 1 || c.measure == 3; }

template <bool Record>
class SortedEngine : EngineCore, public NodeDriver<SortedEngine<Record>> {
  friend NodeDriver<SortedEngine<Record>>;

 public:
  static constexpr bool kCountsNodes = true, kCountsLevels = false, kKeyByObjectSet = true;

  SortedEngine(SearchContext& context, const Accelerations& a)
      : EngineCore(context, a, PollReach::shallow, order_free(context)),
        order_free_(order_free(context)) {
    if (a.count_kernel && order_free_) rows_ = BinaryRows::for_data(context);
  }

 private:
  bool cacheable(int) const { return true; }

  // Slots of one side's subtree below a node at `level`.
  std::ptrdiff_t side_slots(int level) const { return full_slots(lim_.maxlevel - level); }

  OutputShape shape(int level, int) const {
    return {1, 0, Record ? kSlotValues * (2 * side_slots(level) + 1) : 0};
  }

  void set_leaf(int, int, double risk, NodeOut out) {
    *out.risks = risk;
    if (Record) write_leaf(out.trees, risk);
  }

  void solve(int level, int n, const int* list, int, NodeOut out) {
    if (!polled(level) && switches_.count_kernel && order_free_ &&
        level == lim_.maxlevel - 1)
      return leaf_parent(level, n, list, out.risks, out.trees);
    node(level, n, list, out.risks, out.trees);
  }

  // Evaluates the node as a leaf, writes its leaf record and says whether
  // it stays one (its risk then final).
  bool settle_leaf(int level, int n, const int* list, const int* minm, const int* maxm,
                   double* risk, double* tree) {
    const int total = candidate_total(minm, maxm, ctx_.npred);
    *risk = getheterogeneity(&n, list);
    if (Record) {
      write_leaf(tree, *risk);
      clear_slots(slot_at(tree, 2), 2 * side_slots(level));
    }
    if (!stays_leaf(lim_, total, level, n, *risk)) return false;
    ctx_.note_leaf_depth(level);
    if (penalised(lim_, n)) {
      *risk = kPenaltyRisk;
      if (Record) tree[4] = kPenaltyRisk;
    }
    return true;
  }

  void node(int level, int n, const int* list, double* riskout, double* tree) {
    Frame f(arena_);
    const int npred = ctx_.npred;
    bump(ctx_.counters.nn);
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
        if (hooks_stop(level, i, v)) return;
        bump(ctx_.counters.ns);
        double rl = 0.0, rr = 0.0;
        // The second child only when the first alone beats the best so far.
        if (!search_children(nl, nr, true, risk, rl, rr, [&](bool side) {
              double r = 0.0;
              this->visit(below, side ? nr : nl, side ? right : left, 0, {&r, side ? rrec : lrec});
              return r;
            }))
          continue;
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
  void value_ranges(int n, const int* list, int* minm, int* maxm) const {
    for (int i = 1; i <= ctx_.npred; ++i) {
      if (!ctx_.categorical(i) || n == 0) continue;
      const ByObject<int> column = ctx_.predictor(i);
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
    bump(ctx_.counters.nn);
    int* minm = f.take<int>(ctx_.npred);
    int* maxm = f.take<int>(ctx_.npred);
    if (rows_) {
      // Two-valued ordered data: counts for every predictor in one pass.
      LeafSplits scan(ctx_, switches_, rows_.get(), f, n, list, minm, maxm);
      if (settle_leaf(level, n, list, minm, maxm, riskout, tree)) return;
      return split_into_leaves(scan, level, riskout, tree);
    }
    getminmaxmspace(&n, list, minm, maxm);
    if (settle_leaf(level, n, list, minm, maxm, riskout, tree)) return;
    value_ranges(n, list, minm, maxm);
    LeafParentScan scan(ctx_, switches_, f, n, list, minm, maxm, true);
    split_into_leaves(scan, level, riskout, tree);
  }

  template <class Scan>
  void split_into_leaves(Scan& scan, int level, double* riskout, double* tree) {
    SearchCounters& c = ctx_.counters;
    double risk = *riskout;
    const int leaves = level + 1;
    scan.for_each([&](const LeafPair& s) {
      bump(c.ns);
      bump(c.nn);
      ctx_.note_leaf_depth(leaves);
      const double first =
          right_goes_first(ChildOrder::fewer_first, s.nl, s.nr) ? s.right : s.left;
      if (!(first < risk)) return;
      bump(c.nn);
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

  bool order_free_;
  std::unique_ptr<BinaryRows> rows_;
};
}  // namespace

void engines::run_sorted(SearchKind kind, int level, int n, const int* list, NodeOut out) {
  if (kind == SearchKind::depth_tree_sorted)
    return run_engine<SortedEngine<true>>(level, n, list, 0, out);
  run_engine<SortedEngine<false>>(level, n, list, 0, out);
}
}  // namespace dulmet
