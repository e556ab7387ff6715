/*
 * Finds the lowest risk of a depth-limited tree by trying the candidate splits, with one engine
 * template serving five variants of output. Control enters at visit, which settles a last-level
 * node, asks the cache, or goes on to solve; solve picks a count sweep for parents of leaves or a
 * split loop that calls visit for the children. Outputs start as a leaf's and are lowered where a
 * split is strictly better. Shortcuts must leave the counters and deepest leaf level as full
 * recursion would, so cache hits replay a recorded effect and the sweep bumps by hand.
 */
#include "depth/fast_depth.h"

#include <cmath>
#include <cstdint>

#include "depth/leaf_splits.h"
#include "hooks/callbacks.h"
#include "measures/measures.h"
#include "rules/child_order.h"
#include "rules/leaf_rule.h"
#include "rules/limit_records.h"
#include "rules/poll_rule.h"
#include "rules/risk_order.h"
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

enum class Kind { plain, tree, bound, all, tree_all };

// The bound variant leaves nn and ns alone, but its leaves still go through note_leaf_depth.
constexpr bool counts(Kind k) { return k != Kind::bound; }
constexpr bool records(Kind k) { return k == Kind::tree || k == Kind::tree_all; }
constexpr bool every_limit(Kind k) { return k == Kind::all || k == Kind::tree_all; }
// Dropping the second child changes how many nodes are counted, so plain visits both children. The
// every-limit variants need both children's entries for each limit, and one child's value cannot
// settle them together.
constexpr bool skips_second(Kind k) { return k == Kind::tree || k == Kind::bound; }

// Value f of slot s of the record for limit k, in an array of C limits.
inline std::ptrdiff_t at(int C, int k, int f, std::ptrdiff_t s) { return record_cell(C, k, f, s); }

// K is fixed at compile time, so the buffers, counters and pruning of a variant follow from the
// predicates above. The caller's risks and trees must be sized for K and level, as output_values
// computes.
template <Kind K>
class DepthEngine {
 public:
  explicit DepthEngine(const Accelerations& a)
      : switches_(a), cache_(a.subtree_cache ? a.cache_budget_bytes : 0) {
    // Built once here and reused by every leaf_parent call, so the data must not change while the
    // engine lives.
    if (a.count_kernel) rows_ = BinaryRows::for_current_data();
  }

  // risks: one value, or one per limit; trees: the node's record(s) or null.
  void visit(int level, int n, const int* list, double* risks, double* trees) {
    // This test comes before the cache lookup, so with the shortcut on, single leaves never take
    // up cache space.
    if (switches_.leaf_shortcut && level >= maxlevel) return last_level_leaf(level, n, list, risks, trees);
    // A polling node is solved outright, because a cache hit would skip the interrupt checks in
    // its split loop.
    if (polls_at(current_limits(), level) || !switches_.subtree_cache) return solve(level, n, list, risks, trees);
    remembered(level, n, list, risks, trees);
  }

 private:
  static int limits_at(int level) { return maxlevel - level + 1; }
  static std::ptrdiff_t slots_at(int level) { return full_slots(limits_at(level)); }
  static std::ptrdiff_t output_values(int level) {
    const int C = every_limit(K) ? limits_at(level) : 1;
    // Risks come first, then the records. With maxlevel - level = 1 and five values a slot, a tree
    // node has 1 + 5 * 3 = 16 values, and a tree_all node has 2 + 5 * 2 * 3 = 32.
    return C + (records(K) ? kSlotValues * C * slots_at(level) : 0);
  }

  void solve(int level, int n, const int* list, double* risks, double* trees) {
    // The sweep never calls interrupted_at, so a polling node must take the ordinary loop. The
    // level has to be exactly maxlevel - 1, since the sweep treats both children as leaves.
    if (!polls_at(current_limits(), level) && switches_.count_kernel && level == maxlevel - 1)
      return leaf_parent(level, n, list, risks, trees);
    if constexpr (every_limit(K))
      search_all(level, n, list, risks, trees);
    else
      search_single(level, n, list, risks, trees);
  }

  void remembered(int level, int n, const int* list, double* risks, double* trees) {
    SubtreeCache::Entry hit;
    const int C = every_limit(K) ? limits_at(level) : 1;
    // The key holds the level and the list in its given order, but not maxlevel or the leaf
    // limits, so those must stay fixed for the engine's lifetime.
    if (cache_.find(level, 0, n, list, hit)) {
      std::copy(hit.values, hit.values + C, risks);
      if (records(K)) std::copy(hit.values + C, hit.values + output_values(level), trees);
      // Without the replay, a hit would lose the node counts, split counts and leaf depth that
      // solving the subtree had added.
      replay(hit.effect);
      return;
    }
    EffectScope measured;
    solve(level, n, list, risks, trees);
    const SubtreeEffect effect = measured.finish();
    // The frame opens after solve returns, so the packing buffer is not held during the recursion
    // below this node.
    Frame f(arena_);
    const std::ptrdiff_t values = output_values(level);
    double* packed = f.take<double>(values);
    std::copy(risks, risks + C, packed);
    if (records(K)) std::copy(trees, trees + (values - C), packed + C);
    cache_.insert(level, 0, n, list, packed, static_cast<int>(values), effect);
  }

  // A node at the last level is a leaf whatever its split ranges are.
  void last_level_leaf(int level, int n, const int* list, double* risks, double* trees) {
    if (counts(K)) bump(nn);
    const double risk = leaf_risk(current_limits(), n, getheterogeneity(&n, list));
    note_leaf_depth(level);
    // At level == maxlevel there is one limit and one slot, so a single risk and a single leaf
    // record fill the output for every variant.
    risks[0] = risk;
    if (records(K)) write_leaf(trees, risk);
  }

  static bool stays_leaf(int level, int n, const int* minm, const int* maxm, double h) {
    return dulmet::stays_leaf(current_limits(), candidate_total(minm, maxm, npred), level, n, h);
  }

  void init_outputs(int level, double h, double* risks, double* trees) {
    const int C = every_limit(K) ? limits_at(level) : 1;
    // This must run before the leaf test: leaf_penalty rewrites only the risk values and relies on
    // the rest of the leaf record being in place.
    for (int k = 0; k < C; ++k) risks[k] = h;
    if (!records(K)) return;
    if constexpr (every_limit(K)) {
      const LimitRecords mine(trees, C);
      for (int k = 1; k <= C; ++k) {
        mine.write_leaf(k, 1, h);
        mine.clear(k, 2, slots_at(level));
      }
    } else {
      write_leaf(trees, h);
      clear_slots(trees + 5, slots_at(level) - 1);
    }
  }

  void leaf_penalty(int level, int n, double* risks, double* trees) {
    note_leaf_depth(level);
    // Without a penalty the plain risk from init_outputs is already the final one.
    if (!penalised(current_limits(), n)) return;
    const int C = every_limit(K) ? limits_at(level) : 1;
    for (int k = 0; k < C; ++k) risks[k] = kPenaltyRisk;
    if (!records(K)) return;
    if constexpr (every_limit(K)) {
      for (int k = 1; k <= C; ++k) trees[at(C, k, 5, 1)] = kPenaltyRisk;
    } else {
      trees[4] = kPenaltyRisk;
    }
  }

  void search_single(int level, int n, const int* list, double* riskout, double* tree) {
    Frame f(arena_);
    if (counts(K)) bump(nn);
    int* minm = f.take<int>(npred + 1);
    int* maxm = f.take<int>(npred + 1);
    getminmaxmspace(&n, list, minm, maxm);
    const double h = getheterogeneity(&n, list);
    init_outputs(level, h, riskout, tree);
    if (stays_leaf(level, n, minm, maxm, h)) return leaf_penalty(level, n, riskout, tree);
    double risk = h;
    // Slots of one child's block; only recording searches have a record,
    // and only they are limited to depths whose slot counts fit.
    const std::ptrdiff_t half = records(K) ? full_slots(maxlevel - level) : 0;
    int* left = f.take<int>(n);
    int* right = f.take<int>(n);
    // Each buffer holds one child's record and is overwritten at the next split, so adopt has to
    // copy a winning pair before the loop moves on.
    double* lrec = records(K) ? f.take<double>(5 * half) : nullptr;
    double* rrec = records(K) ? f.take<double>(5 * half) : nullptr;
    int nl = 0, nr = 0;
    const int below = level + 1;
    for (int i = 1; i <= npred; ++i) {
      for (int j = minm[i - 1]; j < maxm[i - 1]; ++j) {
        if (interrupted_at(current_limits(), level, i, j)) {
          // The best value so far lives in the local variable, while riskout still holds the leaf
          // risk, so it must be stored before leaving early. Any adopted tree already matches it.
          riskout[0] = risk;
          return;
        }
        if (!getvalidsplitany(&j, &i, &n, list, &nl, left, &nr, right)) continue;
        if (counts(K)) bump(ns);
        double rl = 0.0, rr = 0.0;
        // The order decides which child the skip test below sees, and so how many nodes the tree
        // variant counts. leaf_parent must use the same rule.
        const bool right_first = right_goes_first(ChildOrder::fewer_first, nl, nr);
        if (right_first)
          visit(below, nr, right, &rr, rrec);
        else
          visit(below, nl, left, &rl, lrec);
        // With risks that are not negative, a first child that already reaches the best value
        // cannot be part of a better sum. If risk is 5 and the first child gives 5, the second is
        // not searched.
        if (skips_second(K) && !((right_first ? rr : rl) < risk)) continue;
        if (right_first)
          visit(below, nl, left, &rl, lrec);
        else
          visit(below, nr, right, &rr, rrec);
        // The comparison is strict, so on a tie the leaf or the earlier split stays.
        if (risk > rl + rr) {
          risk = rl + rr;
          if (records(K)) adopt(tree, i, j, risk, lrec, rrec, half);
        }
      }
    }
    riskout[0] = risk;
  }

  static void adopt(double* tree, int i, int j, double risk, const double* lrec,
                    const double* rrec, std::ptrdiff_t half) {
    // The fourth value is the distance from this slot to the right child's. With half = 3 the left
    // block fills slots 2 to 4 and the right block slots 5 to 7, so the distance is 4 and the
    // right block starts at tree + 20.
    write_split(tree, i, j, static_cast<int>(half + 1), risk);
    copy_slots(tree + 5, lrec, half);
    copy_slots(tree + 5 * (half + 1), rrec, half);
  }

  void search_all(int level, int n, const int* list, double* risks, double* trees) {
    Frame f(arena_);
    bump(nn);
    int* minm = f.take<int>(npred + 1);
    int* maxm = f.take<int>(npred + 1);
    getminmaxmspace(&n, list, minm, maxm);
    const double h = getheterogeneity(&n, list);
    init_outputs(level, h, risks, trees);
    if (stays_leaf(level, n, minm, maxm, h)) return leaf_penalty(level, n, risks, trees);
    const int C = limits_at(level);
    const std::ptrdiff_t childslots = records(K) ? full_slots(C - 1) : 0;
    int* left = f.take<int>(n);
    int* right = f.take<int>(n);
    // Children sit one level deeper and so answer for one limit fewer than this node.
    double* lrisks = f.take<double>(C - 1);
    double* rrisks = f.take<double>(C - 1);
    const std::ptrdiff_t childvalues = static_cast<std::ptrdiff_t>(C - 1) * kSlotValues * childslots;
    double* ltrees = records(K) ? f.take<double>(childvalues) : nullptr;
    double* rtrees = records(K) ? f.take<double>(childvalues) : nullptr;
    int nl = 0, nr = 0;
    for (int i = 1; i <= npred; ++i) {
      for (int j = minm[i - 1]; j < maxm[i - 1]; ++j) {
        // An interrupt leaves before finish_limits, so the entries keep what the splits tried so
        // far gave them, as in best_risks_by_depth.
        if (interrupted_at(current_limits(), level, i, j)) return;
        if (!getvalidsplitany(&j, &i, &n, list, &nl, left, &nr, right)) continue;
        bump(ns);
        visit(level + 1, nl, left, lrisks, ltrees);
        visit(level + 1, nr, right, rrisks, rtrees);
        combine(C, i, j, lrisks, rrisks, ltrees, rtrees, risks, trees);
      }
    }
    finish_limits(C, records(K) ? slots_at(level) : 0, risks, trees);
  }

  // Limit k of the node takes limit k - 1 of both children.
  static void combine(int C, int i, int j, const double* lrisks, const double* rrisks,
                      double* ltrees, double* rtrees, double* risks, double* trees) {
    // For Kind::all these wrap null pointers, which is why the callback tests records(K) before
    // using them. Limit 1 allows no split, so its entry stays the leaf risk.
    const LimitRecords mine(trees, C), left(ltrees, C - 1), right(rtrees, C - 1);
    combine_depth_limits(risks, C, lrisks, rrisks, [&](int k, double sum) {
      if (records(K)) adopt_depth_split(mine, k, i, j, sum, left, right);
    });
  }

  // Entries never increase with the limit; the smaller tree wins ties.
  static void finish_limits(int C, std::ptrdiff_t D, double* risks, double* trees) {
    // Risks {6, 4, 4} keep their values, but the record for limit 3 becomes a copy of the one for
    // limit 2.
    if (records(K))
      keep_shallower_trees(risks, C, LimitRecords(trees, C), D);
    else
      lower_to_running_min(risks, C);
  }

  // A node one level above the last: its children are leaves, so each
  // split costs a sweep over counts instead of two child searches.
  void leaf_parent(int level, int n, const int* list, double* risks, double* trees) {
    Frame f(arena_);
    if (counts(K)) bump(nn);
    int* minm = f.take<int>(npred + 1);
    int* maxm = f.take<int>(npred + 1);
    // The scan also fills minm and maxm, so it has to be built before stays_leaf reads them.
    LeafSplits scan(rows_.get(), f, n, list, minm, maxm);
    const double h = getheterogeneity(&n, list);
    init_outputs(level, h, risks, trees);
    if (stays_leaf(level, n, minm, maxm, h)) return leaf_penalty(level, n, risks, trees);
    const int leaves = level + 1;
    if constexpr (every_limit(K)) {
      scan.for_each([&](const LeafPair& s) {
        bump(ns);
        // Stands for the two leaf visits that search_all would have made for this split.
        bump(nn, 2);
        note_leaf_depth(leaves);
        const double sum = s.left + s.right;
        // There are two limits here, and risks[0] allows no split, so only the entry for limit 2
        // can improve.
        if (!(risks[1] > sum)) return;
        risks[1] = sum;
        if (!records(K)) return;
        trees[at(2, 2, 1, 1)] = s.predictor;
        trees[at(2, 2, 2, 1)] = s.split;
        trees[at(2, 2, 3, 1)] = 1.0;
        trees[at(2, 2, 4, 1)] = 2.0;
        trees[at(2, 2, 5, 1)] = sum;
        // Slots 2 and 3 turn from empty into leaves: four zeros, then the child's risk as the
        // fifth value.
        for (int fv = 1; fv <= 4; ++fv) trees[at(2, 2, fv, 2)] = trees[at(2, 2, fv, 3)] = 0.0;
        trees[at(2, 2, 5, 2)] = s.left;
        trees[at(2, 2, 5, 3)] = s.right;
      });
      finish_limits(2, 3, risks, trees);
    } else {
      double risk = h;
      scan.for_each([&](const LeafPair& s) {
        if (counts(K)) bump(ns);
        // Counts the first child alone; the second is counted after the skip test, just as
        // search_single would visit it only then.
        if (counts(K)) bump(nn);
        note_leaf_depth(leaves);
        if (skips_second(K)) {
          const double first =
              right_goes_first(ChildOrder::fewer_first, s.nl, s.nr) ? s.right : s.left;
          if (!(first < risk)) return;
        }
        if (counts(K)) bump(nn);
        const double sum = s.left + s.right;
        if (!(risk > sum)) return;
        risk = sum;
        if (!records(K)) return;
        write_split(trees, s.predictor, s.split, 2, sum);
        write_leaf(trees + 5, s.left);
        write_leaf(trees + 10, s.right);
      });
      risks[0] = risk;
    }
  }

  Accelerations switches_;
  Arena arena_;
  // Lives as long as the engine, so results found under one split can serve an identical node
  // elsewhere in the search.
  SubtreeCache cache_;
  std::unique_ptr<BinaryRows> rows_;
};

template <Kind K>
void run(int level, int n, const int* list, double* risks, double* trees) {
  // A new engine for each call starts with an empty cache, so changes to the data or limits
  // between calls cannot reach old entries.
  DepthEngine<K> engine(accelerations());
  engine.visit(level, n, list, risks, trees);
}
}  // namespace

// A cache hit or count sweep evaluates fewer nodes through getheterogeneity, so a set callback
// would miss calls; such searches stay on the literal path.
bool fast_search_usable() { return callback == 0 && accelerations().any(); }

void fast_depth_plain(int level, int n, const int* list, double* risk) {
  run<Kind::plain>(level, n, list, risk, nullptr);
}
void fast_depth_tree(int level, int n, const int* list, double* risk, double* tree) {
  run<Kind::tree>(level, n, list, risk, tree);
}
void fast_depth_all(int level, int n, const int* list, double* risks) {
  run<Kind::all>(level, n, list, risks, nullptr);
}
void fast_depth_tree_all(int level, int n, const int* list, double* risks, double* trees) {
  run<Kind::tree_all>(level, n, list, risks, trees);
}
void fast_depth_bound(int level, int n, const int* list, double* bound) {
  run<Kind::bound>(level, n, list, bound, nullptr);
}

struct DepthBoundSolver::Impl {
  // The switches are read once, when the solver is built; later changes to them do not affect it.
  DepthEngine<Kind::bound> engine{accelerations()};
};
DepthBoundSolver::DepthBoundSolver() : impl_(new Impl) {}
// Impl is owned by this object alone, since the class cannot be copied.
DepthBoundSolver::~DepthBoundSolver() { delete impl_; }
double DepthBoundSolver::bound(int level, int n, const int* list) {
  double b = 0.0;
  // The cache carries over between calls, so a node met again at the same level can be answered
  // without a search.
  impl_->engine.visit(level, n, list, &b, nullptr);
  return b;
}
}  // namespace dulmet
