// The depth-limited searches, accelerated: plain, recording, every limit
// at once (with or without records) and the depth-tree bound, with the
// same outputs, counters and hook calls as the literal recursion.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "counter_mode/depth_bound.h"
#include "counter_mode/engines.h"
#include "counter_mode/leaf_splits.h"
#include "counter_mode/node_driver.h"
#include "measures/measures.h"
#include "rules/child_order.h"
#include "rules/leaf_rule.h"
#include "rules/limit_records.h"
#include "rules/risk_order.h"
#include "search/tree_record.h"
#include "splits/splits.h"

namespace dulmet {
namespace {

enum class Kind { plain, tree, bound, all, tree_all };

constexpr bool counts(Kind k) { return k != Kind::bound; }
constexpr bool records(Kind k) { return k == Kind::tree || k == Kind::tree_all; }
constexpr bool every_limit(Kind k) { return k == Kind::all || k == Kind::tree_all; }
// These kinds may drop a split after its first child; the others go through both children of every
// valid split, which also keeps their node counts full.
constexpr bool skips_second(Kind k) { return k == Kind::tree || k == Kind::bound; }

// One engine for all five kinds, with the differences settled at compile time by the predicates
// above. The driver base supplies visit, through which children are searched, and is a friend
// because the members it needs are private.
template <Kind K>
class DepthEngine : EngineCore, public NodeDriver<DepthEngine<K>> {
  friend NodeDriver<DepthEngine<K>>;

 public:
  static constexpr bool kCountsNodes = counts(K), kCountsLevels = false, kKeyByObjectSet = false;

  DepthEngine(SearchContext& context, const Accelerations& a)
      : EngineCore(context, a, PollReach::shallow, true) {
    // Stays null when the kernel is off or the data do not qualify; leaf_parent hands it on either
    // way.
    if (a.count_kernel) rows_ = BinaryRows::for_data(context);
  }

 private:
  bool cacheable(int) const { return true; }
  // Depth limits still open at this level, the leaf included: with maxlevel 4, level 2 has 3 and
  // level 4 has 1.
  int limits_at(int level) const { return lim_.maxlevel - level + 1; }
  std::ptrdiff_t slots_at(int level) const { return full_slots(limits_at(level)); }
  int risk_values(int level) const { return every_limit(K) ? limits_at(level) : 1; }

  OutputShape shape(int level, int) const {
    const int C = risk_values(level);
    return {C, 0, records(K) ? kSlotValues * C * slots_at(level) : 0};
  }

  void set_leaf(int level, int, double risk, NodeOut out) { init_outputs(level, risk, out); }

  void solve(int level, int n, const int* list, int, NodeOut out) {
    // The shortcut calls no stop hook, so a polled level has to take the ordinary route below.
    if (!polled(level) && switches_.count_kernel && level == lim_.maxlevel - 1)
      return leaf_parent(level, n, list, out);
    Frame f(arena_);
    const Entered node = enter(f, level, n, list, out);
    if (node.leaf) return;
    if constexpr (every_limit(K))
      search_all(f, level, n, list, node, out);
    else
      search_single(f, level, n, list, node, out);
  }

  bool stays_leaf(int level, int n, const int* minm, const int* maxm, double h) const {
    // Qualified because this member hides the free function of the same name.
    return dulmet::stays_leaf(lim_, candidate_total(minm, maxm, ctx_.npred), level, n, h);
  }

  // Every limit starts out as a leaf of risk h, so a limit for which no split does better is
  // already correct. The slots after the first are cleared, leaving no old nodes in the record.
  void init_outputs(int level, double h, NodeOut out) {
    const int C = risk_values(level);
    for (int k = 0; k < C; ++k) out.risks[k] = h;
    if (!records(K)) return;
    const LimitRecords mine(out.trees, C);
    for (int k = 1; k <= C; ++k) {
      mine.write_leaf(k, 1, h);
      mine.clear(k, 2, slots_at(level));
    }
  }

  // A node that stays a leaf notes its level; one with too few objects
  // costs the penalty risk.
  void leaf_penalty(int level, int n, NodeOut out) {
    ctx_.note_leaf_depth(level);
    if (!penalised(lim_, n)) return;
    const int C = risk_values(level);
    for (int k = 0; k < C; ++k) out.risks[k] = kPenaltyRisk;
    if (!records(K)) return;
    const LimitRecords mine(out.trees, C);
    // init_outputs has already written h here, so the record must be changed along with the risks.
    for (int k = 1; k <= C; ++k) mine.at(k, 5, 1) = kPenaltyRisk;
  }

  // A node's split ranges and leaf risk, its outputs set as a leaf.
  struct Entered {
    int* minm;
    int* maxm;
    double h;
    bool leaf;  // it stays one, its outputs final
  };
  // The order matters: the ranges and h decide whether the node stays a leaf, and leaf_penalty
  // overwrites what init_outputs wrote.
  Entered enter(Frame& f, int level, int n, const int* list, NodeOut out) {
    if (counts(K)) bump(ctx_.counters.nn);
    Entered e{f.take<int>(ctx_.npred + 1), f.take<int>(ctx_.npred + 1), 0.0, false};
    getminmaxmspace(&n, list, e.minm, e.maxm);
    e.h = getheterogeneity(&n, list);
    init_outputs(level, e.h, out);
    e.leaf = stays_leaf(level, n, e.minm, e.maxm, e.h);
    if (e.leaf) leaf_penalty(level, n, out);
    return e;
  }

  // Tries predictors in order and their thresholds upwards, stopping short of the maximum, which
  // would leave the right side empty. The bar starts at the leaf risk h and a split must be
  // strictly below it, so ties go to the leaf or to the earlier split.
  void search_single(Frame& f, int level, int n, const int* list, const Entered& node,
                     NodeOut out) {
    const int npred = ctx_.npred;
    const int *minm = node.minm, *maxm = node.maxm;
    double risk = node.h;
    // Slots of one child's block; only recording searches have a record,
    // and only they are limited to depths whose slot counts fit.
    const std::ptrdiff_t half = records(K) ? full_slots(lim_.maxlevel - level) : 0;
    int* left = f.take<int>(n);
    int* right = f.take<int>(n);
    double* lrec = records(K) ? f.take<double>(kSlotValues * half) : nullptr;
    double* rrec = records(K) ? f.take<double>(kSlotValues * half) : nullptr;
    int nl = 0, nr = 0;
    const int below = level + 1;
    for (int i = 1; i <= npred; ++i) {
      for (int j = minm[i - 1]; j < maxm[i - 1]; ++j) {
        if (hooks_stop(level, i, j)) {
          // The best risk so far lives in a local, so it has to be stored before leaving early.
          out.risks[0] = risk;
          return;
        }
        if (!getvalidsplitany(&j, &i, &n, list, &nl, left, &nr, right)) continue;
        if (counts(K)) bump(ctx_.counters.ns);
        double rl = 0.0, rr = 0.0;
        // The callback searches one child, the right one when side is true, into that side's
        // record buffer. The current risk is passed as the bar, and a false result drops the
        // split.
        if (!search_children(nl, nr, skips_second(K), risk, rl, rr, [&](bool side) {
              double r = 0.0;
              this->visit(below, side ? nr : nl, side ? right : left, 0, {&r, side ? rrec : lrec});
              return r;
            }))
          continue;
        if (risk > rl + rr) {
          risk = rl + rr;
          // Copied at once, since the next split's children reuse both buffers.
          if (records(K)) adopt(out.trees, i, j, risk, lrec, rrec, half);
        }
      }
    }
    out.risks[0] = risk;
  }

  static void adopt(double* tree, int i, int j, double risk, const double* lrec,
                    const double* rrec, std::ptrdiff_t half) {
    // The root takes slot 1, the left block starts at slot 2 and the right at half + 2. With half
    // = 3 the blocks are slots 2 to 4 and 5 to 7, and the stored offset 4 leads from slot 1 to
    // slot 5.
    write_split(tree, i, j, static_cast<int>(half + 1), risk);
    copy_slots(slot_at(tree, 2), lrec, half);
    copy_slots(slot_at(tree, half + 2), rrec, half);
  }

  // Solves all C limits in one pass: a child has one limit fewer, so each returns C - 1 risks,
  // which are combined limit by limit. Both children are always visited, as a split useless for
  // one limit may still win another.
  void search_all(Frame& f, int level, int n, const int* list, const Entered& node,
                  NodeOut out) {
    const int npred = ctx_.npred;
    const int *minm = node.minm, *maxm = node.maxm;
    const int C = limits_at(level);
    const std::ptrdiff_t childslots = records(K) ? full_slots(C - 1) : 0;
    int* left = f.take<int>(n);
    int* right = f.take<int>(n);
    double* lrisks = f.take<double>(C - 1);
    double* rrisks = f.take<double>(C - 1);
    // One tree per child limit, each with room for the deepest: C = 3 needs two trees of 3 slots
    // for each child.
    const std::ptrdiff_t childvalues = static_cast<std::ptrdiff_t>(C - 1) * kSlotValues * childslots;
    const LimitRecords mine(out.trees, C);
    const LimitRecords lrec(records(K) ? f.take<double>(childvalues) : nullptr, C - 1);
    const LimitRecords rrec(records(K) ? f.take<double>(childvalues) : nullptr, C - 1);
    int nl = 0, nr = 0;
    for (int i = 1; i <= npred; ++i) {
      for (int j = minm[i - 1]; j < maxm[i - 1]; ++j) {
        if (hooks_stop(level, i, j)) return;
        if (!getvalidsplitany(&j, &i, &n, list, &nl, left, &nr, right)) continue;
        bump(ctx_.counters.ns);
        this->visit(level + 1, nl, left, 0, {lrisks, lrec.cells()});
        this->visit(level + 1, nr, right, 0, {rrisks, rrec.cells()});
        combine_depth_limits(out.risks, C, lrisks, rrisks, [&](int k, double sum) {
          if (records(K)) adopt_depth_split(mine, k, i, j, sum, lrec, rrec);
        });
      }
    }
    finish_limits(C, records(K) ? slots_at(level) : 0, out);
  }

  // Entries never increase with the limit; the smaller tree wins ties.
  static void finish_limits(int C, std::ptrdiff_t D, NodeOut out) {
    // Runs after the last split, when the entries are final: risks 5, 3, 4 become 5, 3, 3, the
    // third limit taking over the second's tree where trees are kept.
    if (records(K))
      keep_shallower_trees(out.risks, C, LimitRecords(out.trees, C), D);
    else
      lower_to_running_min(out.risks, C);
  }

  // A node one level above the last: its children are leaves, so each
  // split costs a sweep over counts instead of two child searches.
  void leaf_parent(int level, int n, const int* list, NodeOut out) {
    Frame f(arena_);
    SearchCounters& c = ctx_.counters;
    if (counts(K)) bump(c.nn);
    int* minm = f.take<int>(ctx_.npred + 1);
    int* maxm = f.take<int>(ctx_.npred + 1);
    // Must be built before stays_leaf is asked, because it fills minm and maxm; nothing else here
    // does.
    LeafSplits scan(ctx_, switches_, rows_.get(), f, n, list, minm, maxm);
    const double h = getheterogeneity(&n, list);
    init_outputs(level, h, out);
    if (stays_leaf(level, n, minm, maxm, h)) return leaf_penalty(level, n, out);
    const int leaves = level + 1;
    double* risks = out.risks;
    if constexpr (every_limit(K)) {
      // At this level exactly two limits are open: the first stays the leaf of risk h, and only
      // the second, risks[1], can take a split.
      const LimitRecords mine(out.trees, 2);
      scan.for_each([&](const LeafPair& s) {
        bump(c.ns);
        // The children are never visited, so their two nodes and their leaf level are noted by
        // hand to match the full recursion.
        bump(c.nn, 2);
        ctx_.note_leaf_depth(leaves);
        const double sum = s.left + s.right;
        if (!(risks[1] > sum)) return;
        risks[1] = sum;
        if (!records(K)) return;
        // The children are single slots, so offset 2 leads from slot 1 to the right leaf in slot
        // 3.
        mine.write_split(2, s.predictor, s.split, 2, sum);
        mine.write_leaf(2, 2, s.left);
        mine.write_leaf(2, 3, s.right);
      });
      finish_limits(2, 3, out);
    } else {
      double risk = h;
      scan.for_each([&](const LeafPair& s) {
        if (counts(K)) bump(c.ns);
        if (counts(K)) bump(c.nn);
        ctx_.note_leaf_depth(leaves);
        // Mirrors the early exit of search_children: with risk 4 and a first child costing 4, the
        // split ends here and only one child has been counted.
        if (skips_second(K)) {
          const double first =
              right_goes_first(ChildOrder::fewer_first, s.nl, s.nr) ? s.right : s.left;
          if (!(first < risk)) return;
        }
        if (counts(K)) bump(c.nn);
        const double sum = s.left + s.right;
        if (!(risk > sum)) return;
        risk = sum;
        if (!records(K)) return;
        write_split(out.trees, s.predictor, s.split, 2, sum);
        write_leaf(slot_at(out.trees, 2), s.left);
        write_leaf(slot_at(out.trees, 3), s.right);
      });
      risks[0] = risk;
    }
  }

  std::unique_ptr<BinaryRows> rows_;
};
}  // namespace

void engines::run_depth(SearchKind kind, int level, int n, const int* list, NodeOut out) {
  switch (kind) {
    case SearchKind::depth_tree: return run_engine<DepthEngine<Kind::tree>>(level, n, list, 0, out);
    case SearchKind::depth_all: return run_engine<DepthEngine<Kind::all>>(level, n, list, 0, out);
    case SearchKind::depth_tree_all:
      return run_engine<DepthEngine<Kind::tree_all>>(level, n, list, 0, out);
    // Any kind not named above runs as a plain search; the bound has its own entry points below.
    default: return run_engine<DepthEngine<Kind::plain>>(level, n, list, 0, out);
  }
}

double engines::bound(int level, int n, const int* list) {
  double b = 0.0;
  // Only a risk cell is passed, as this kind writes no records.
  run_engine<DepthEngine<Kind::bound>>(level, n, list, 0, {&b});
  return b;
}

// Keeps the engine type, local to this source file, out of the header.
struct DepthBoundSolver::Impl {
  Impl(SearchContext& context, const Accelerations& a) : engine(context, a) {}
  DepthEngine<Kind::bound> engine;
};
DepthBoundSolver::DepthBoundSolver(SearchContext& context, const Accelerations& a)
    : impl_(std::make_unique<Impl>(context, a)) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
DepthBoundSolver::~DepthBoundSolver() = default;
double DepthBoundSolver::bound(int level, int n, const int* list) {
  double b = 0.0;
  // Goes to the same engine on every call, whereas engines::bound goes through run_engine.
  impl_->engine.visit(level, n, list, 0, {&b});
  return b;
}
}  // namespace dulmet
