// The size-limited searches, accelerated: plain, recording, branch and
// bound, and every leaf budget at once (plain, heap-assisted, recording),
// with the same outputs, counters and hook calls as the literal recursion.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "counter_mode/depth_bound.h"
#include "counter_mode/engines.h"
#include "counter_mode/leaf_splits.h"
#include "counter_mode/node_driver.h"
#include "level2/level2heap.h"
#include "level2/level2path.h"
#include "measures/measures.h"
#include "rules/budget_range.h"
#include "rules/child_order.h"
#include "rules/leaf_rule.h"
#include "rules/limit_records.h"
#include "rules/risk_order.h"
#include "search/tree_record.h"
#include "splits/splits.h"

namespace dulmet {
namespace {

// Each value gets its own instance of SizeEngine, so the tests on K below are settled at compile
// time. run_size picks the instance.
enum class Kind { plain, tree, bb, all, all_heap, tree_all };

// These kinds fill out.trees and out.counts as well as out.risks; for the others the child record
// buffers stay null.
constexpr bool records(Kind k) { return k == Kind::tree || k == Kind::tree_all; }
// For these kinds risks[s - 1] is the best risk with at most s leaves, for s from 1 to S. The
// other kinds write risks[0] only.
constexpr bool every_size(Kind k) {
  return k == Kind::all || k == Kind::all_heap || k == Kind::tree_all;
}
// tree_all is left out: it answers every budget too, but adds nothing to nnl.
constexpr bool counts_levels(Kind k) { return k == Kind::all || k == Kind::all_heap; }
// The heap-assisted search probes and stores level-2 nodes by their path.
constexpr bool uses_heap(Kind k) { return k == Kind::all_heap; }


// solve() handles one node. It either sweeps the splits of a parent of leaves in leaf_parent(), or
// enumerates them and hands each child to visit() one level deeper. The single-budget kinds try
// several divisions of S for each split; the every-size kinds search each child once with budget S
// - 1 and combine the two risk arrays. Both paths must bump the counters at the same points,
// because the counts may not depend on which path solved a node.
template <Kind K>
class SizeEngine : EngineCore, public NodeDriver<SizeEngine<K>> {
  friend NodeDriver<SizeEngine<K>>;
  using Out = NodeOut;

 public:
  static constexpr bool kCountsNodes = true, kCountsLevels = counts_levels(K),
                        kKeyByObjectSet = false;

  // The plain search polls at the root only; the others down to maxilevel.
  SizeEngine(SearchContext& context, const Accelerations& a)
      : EngineCore(context, a, K == Kind::plain ? PollReach::root : PollReach::shallow, true) {
    // Only branch and bound reads bounds_, through worth_dividing(); for the other kinds it stays
    // null.
    if (K == Kind::bb) bounds_ = std::make_unique<DepthBoundSolver>(context, a);
    if (a.count_kernel) rows_ = BinaryRows::for_data(context);
  }

 private:
  // Subtrees holding level-2 nodes touch the heap, so they are searched.
  bool cacheable(int level) const { return !(uses_heap(K) && level <= 2); }

  // A binary tree with S leaves has S - 1 splits, so 2S - 1 nodes: 7 slots for S = 4. The cast
  // comes first so that the product cannot overflow an int.
  static std::ptrdiff_t slots(int S) { return 2 * static_cast<std::ptrdiff_t>(S) - 1; }
  // tree keeps one record of slots(S). tree_all keeps one for each budget, all of full width, so
  // its size grows with the square of S: 4 * 7 = 28 slots for S = 4.
  static std::ptrdiff_t record_values(int S) {
    if (K == Kind::tree) return kSlotValues * slots(S);
    if (K == Kind::tree_all) return kSlotValues * static_cast<std::ptrdiff_t>(S) * slots(S);
    return 0;
  }
  static int count_values(int S) { return K == Kind::tree ? 1 : K == Kind::tree_all ? S : 0; }
  // A negative budget must give an empty array, not a negative length. The single-budget kinds
  // have one risk whatever S is.
  static int risk_values(int S) { return every_size(K) ? std::max(S, 0) : 1; }

  OutputShape shape(int, int S) const { return {risk_values(S), count_values(S), record_values(S)}; }

  // With no budget the every-size kinds have no output entry to write.
  void set_leaf(int, int S, double risk, Out out) {
    if (every_size(K) && S <= 0) return;
    init_outputs(S, risk, out);
  }

  void solve(int level, int n, const int* list, int S, Out out) {
    // The shortcut is barred on polled levels, because the hooks must be called for each split and
    // the sweep does not call them. It also needs both children on the last level and a budget
    // that allows a split.
    if (!polled(level) && switches_.count_kernel && level == lim_.maxlevel - 1 && S >= 2)
      return leaf_parent(level, n, list, S, out);
    Frame f(arena_);
    int* minm = f.take<int>(ctx_.npred + 1);
    int* maxm = f.take<int>(ctx_.npred + 1);
    int total = 0;
    // The path is filled in level by level on the way down, so what an earlier search left in it
    // must go before the root starts.
    if (uses_heap(K) && level == 0) clear_path();
    const double h = enter(level, n, list, minm, maxm, total);
    // Without a budget there is nothing to write, but the node has been counted by enter() and its
    // depth still has to be noted.
    if (every_size(K) && S <= 0) return ctx_.note_leaf_depth(level);
    // The leaf goes in before stays_leaf(), which at most overwrites its risk with the penalty.
    // The searches below then only replace it by something better.
    init_outputs(S, h, out);
    if (stays_leaf(level, n, S, total, h, out)) return;
    if constexpr (every_size(K))
      search_all(f, level, n, list, S, minm, maxm, out);
    else
      search_single(f, level, n, list, S, minm, maxm, h, out);
  }

  // Node entry shared by every node: counts, ranges, leaf risk.
  double enter(int level, int n, const int* list, int* minm, int* maxm, int& total) {
    bump(ctx_.counters.nn);
    if (counts_levels(K)) bump(ctx_.nnl[level]);
    getminmaxmspace(&n, list, minm, maxm);
    total = candidate_total(minm, maxm, ctx_.npred);
    return getheterogeneity(&n, list);
  }

  // A leaf fits every budget, so with S = 3 and leaf risk h the every-size kinds start from h, h,
  // h. The single-record kind writes the leaf in slot 1 and clears the other 2S - 2 slots.
  void init_outputs(int S, double h, Out out) {
    if constexpr (every_size(K)) {
      for (int s = 1; s <= S; ++s) out.risks[s - 1] = h;
      if (!records(K)) return;
      const LimitRecords trees(out.trees, S);
      for (int s = 1; s <= S; ++s) {
        out.counts[s - 1] = 1;
        trees.write_leaf(s, 1, h);
      }
    } else {
      out.risks[0] = h;
      if (!records(K)) return;
      write_leaf(out.trees, h);
      if (S >= 2) clear_slots(out.trees + 5, slots(S) - 1);
      out.counts[0] = 1;
    }
  }

  // The risk is held twice, in out.risks and as the fifth value of the root slot, and both must
  // carry the penalty.
  void penalise(int S, Out out) {
    if constexpr (every_size(K)) {
      for (int s = 1; s <= S; ++s) out.risks[s - 1] = kPenaltyRisk;
      if (records(K))
        for (int s = 1; s <= S; ++s) LimitRecords(out.trees, S).at(s, 5, 1) = kPenaltyRisk;
    } else {
      out.risks[0] = kPenaltyRisk;
      if (records(K)) out.trees[4] = kPenaltyRisk;
    }
  }

  // True when the node stays a leaf (its outputs then hold the leaf).
  bool stays_leaf(int level, int n, int S, int total, double h, Out out) {
    // The qualifier is needed: this method's own name hides the free function that holds the rule.
    if (!dulmet::stays_leaf(lim_, total, level, n, h, S)) return false;
    ctx_.note_leaf_depth(level);
    if (penalised(lim_, n)) penalise(S, out);
    return true;
  }

  // The split-index hooks; true: stop at once.
  bool interrupted(int level, int i, int j) {
    // The flag is never reset, because a level-2 node may run to its end although a search below
    // it stopped early, and its results would then be partial.
    if (!hooks_stop(level, i, j)) return false;
    interrupted_ = true;
    return true;
  }

  // The heap's answer for a level-2 node, when it has one.
  bool answered_by_heap(int level, const int* minm, const int* maxm, int S, Out out,
                        HeapEntry& entry) {
    if (!uses_heap(K) || level != 2) return false;
    // The entry is filled even when the heap has no answer, so that keep_in_heap() can store under
    // it later.
    entry = level2_entry(minm, maxm);
    if (!take_from_heap(entry, S, out.risks)) return false;
    bump(ctx_.counters.nr);
    return true;
  }

  // Results of a level-2 node searched to the end go into its entry.
  void keep_in_heap(int level, const HeapEntry& entry, int S, Out out) const {
    if (uses_heap(K) && level == 2 && !interrupted_) store_in_heap(entry, S, out.risks);
  }

  // Finds the best tree with at most S leaves. For each split, b leaves go to the child searched
  // first and S - b to the other, and only a strictly smaller sum replaces the best, so the
  // earliest of equal trees stays.
  void search_single(Frame& f, int level, int n, const int* list, int S, const int* minm,
                     const int* maxm, double h, Out out) {
    const size_limited::BudgetRange range = size_limited::budget_range(S, lim_.maxlevel - level);
    // The root starts from the given bound, which may differ from its own leaf risk; other nodes
    // must beat their leaf risk.
    double risk = level == 0 ? ctx_.boundh : h;
    bool improved = false;
    int* left = f.take<int>(n);
    int* right = f.take<int>(n);
    // A child can use at most S - 1 leaves, since its sibling needs at least one.
    const std::ptrdiff_t childslots = slots(S - 1);
    double* lbuf = records(K) ? f.take<double>(kSlotValues * childslots) : nullptr;
    double* rbuf = records(K) ? f.take<double>(kSlotValues * childslots) : nullptr;
    int lcount = 0, rcount = 0, nl = 0, nr = 0;
    for (int i = 1; i <= ctx_.npred; ++i) {
      for (int j = minm[i - 1]; j < maxm[i - 1]; ++j) {
        if (interrupted(level, i, j)) {
          out.risks[0] = risk;
          return;
        }
        if (!getvalidsplitany(&j, &i, &n, list, &nl, left, &nr, right)) continue;
        // Counted before the pruning and the budget test, so ns covers each valid split, including
        // those not searched further.
        bump(ctx_.counters.ns);
        if (K == Kind::bb && !worth_dividing(level, risk, nl, left, nr, right)) continue;
        if (!range.admissible()) continue;
        const bool left_first = !right_goes_first(ChildOrder::more_first, nl, nr);
        for (int b = range.half; b >= range.lowest(); --b) {
          double rl = 0.0, rr = 0.0;
          if (left_first)
            this->visit(level + 1, nl, left, b, {&rl, lbuf, &lcount});
          else
            this->visit(level + 1, nr, right, b, {&rr, rbuf, &rcount});
          const double r1 = left_first ? rl : rr;
          if (r1 >= risk) break;  // a smaller budget cannot do better
          bump(ctx_.counters.nst);
          if (left_first)
            this->visit(level + 1, nr, right, S - b, {&rr, rbuf, &rcount});
          else
            this->visit(level + 1, nl, left, S - b, {&rl, lbuf, &lcount});
          const double sum = r1 + (left_first ? rr : rl);
          if (sum < risk) {
            risk = sum;
            improved = true;
            if (records(K)) adopt(out, i, j, risk, lbuf, lcount, rbuf, rcount);
          }
        }
      }
    }
    // A smaller tree may have replaced a larger one, whose last nodes are still in the record.
    // With S = 3 there are 5 slots, so a 3-node tree has slots 4 and 5 cleared.
    if (records(K) && out.counts[0] <= slots(S) - 1)
      clear_slots(slot_at(out.trees, out.counts[0] + 1), slots(S) - out.counts[0]);
    // If nothing beat the starting bound, the root is a leaf and must report its own risk, not the
    // bound.
    if (level == 0 && !improved) risk = h;
    out.risks[0] = risk;
  }

  static void adopt(Out out, int i, int j, double risk, const double* lbuf, int lcount,
                    const double* rbuf, int rcount) {
    // The left record goes to slots 2 to lcount + 1 and the right one starts at lcount + 2.
    // write_split gets lcount + 1, the distance from the root slot to the right child: 2 when the
    // left child is a leaf.
    out.counts[0] = lcount + rcount + 1;
    write_split(out.trees, i, j, lcount + 1, risk);
    copy_slots(out.trees + 5, lbuf, lcount);
    copy_slots(slot_at(out.trees, lcount + 2), rbuf, rcount);
  }

  // Branch and bound: the children's depth-limited optima bound every tree
  // through the split.
  bool worth_dividing(int level, double risk, int nl, const int* left, int nr, const int* right) {
    // A leaf budget only removes trees, so the depth-limited optima are lower bounds. With risk 10
    // and bounds 6 and 5 the left passes alone, but 10 > 11 fails and the split is skipped. On the
    // last level the children are leaves, and only a risk of 0 rules the split out.
    if (level < lim_.maxlevel - 1) {
      const double bl = bounds_->bound(level + 1, nl, left);
      if (!(risk > bl)) return false;
      const double br = bounds_->bound(level + 1, nr, right);
      return risk > bl + br;
    }
    return risk > 0.0;
  }

  void search_all(Frame& f, int level, int n, const int* list, int S, const int* minm,
                  const int* maxm, Out out) {
    // The heap is asked after the node was counted and found splittable, so a hit still adds to nn
    // and nnl.
    HeapEntry entry;
    if (answered_by_heap(level, minm, maxm, S, out, entry)) return;
    int* left = f.take<int>(n);
    int* right = f.take<int>(n);
    const int C = S - 1;
    double* lrisks = f.take<double>(C);
    double* rrisks = f.take<double>(C);
    const std::ptrdiff_t childvalues = kSlotValues * static_cast<std::ptrdiff_t>(C) * slots(C);
    double* ltrees = records(K) ? f.take<double>(childvalues) : nullptr;
    double* rtrees = records(K) ? f.take<double>(childvalues) : nullptr;
    int* lcounts = records(K) ? f.take<int>(C) : nullptr;
    int* rcounts = records(K) ? f.take<int>(C) : nullptr;
    int nl = 0, nr = 0;
    const int child = level + 1;
    for (int i = 1; i <= ctx_.npred; ++i) {
      // The path must be complete before each visit, because a level-2 node builds its heap entry
      // from it. Deeper nodes write only their own levels, so the predictor is set once for both
      // children.
      if (uses_heap(K)) set_path(child, 1, i);
      for (int j = minm[i - 1]; j < maxm[i - 1]; ++j) {
        if (interrupted(level, i, j)) return;
        if (!getvalidsplitany(&j, &i, &n, list, &nl, left, &nr, right)) continue;
        bump(ctx_.counters.ns);
        if (uses_heap(K)) set_path(child, 2, j);
        this->visit(child, nl, left, C, {lrisks, ltrees, lcounts});
        if (uses_heap(K)) set_path(child, 2, right_code(i, j));
        this->visit(child, nr, right, C, {rrisks, rtrees, rcounts});
        convolve(S, i, j, lrisks, ltrees, lcounts, rrisks, rtrees, rcounts, out);
      }
    }
    finish_sizes(level, S, out);
    keep_in_heap(level, entry, S, out);
  }

  // Size s of the node from sizes s - k (left) and k (right) of the children.
  static void convolve(int S, int i, int j, const double* lrisks, double* ltrees,
                       const int* lcounts, const double* rrisks, double* rtrees,
                       const int* rcounts, Out out) {
    // Without records these wrap null pointers; they are used only in the branch that records.
    const LimitRecords mine(out.trees, S), left(ltrees, S - 1), right(rtrees, S - 1);
    combine_leaf_budgets(out.risks, S, lrisks, rrisks, [&](int s, int k, double sum) {
      if (records(K))
        adopt_sized_split(mine, out.counts, s, k, i, j, sum, left, lcounts, right, rcounts);
    });
  }

  // Risks never increase with the size; the smaller tree wins ties.
  static void finish_sizes(int level, int S, Out out) {
    if (records(K))
      keep_smaller_trees(level == 0, out.risks, out.counts, S, LimitRecords(out.trees, S));
    else
      lower_to_running_min(out.risks, S);
  }

  // A node one level above the last: both children are leaves whatever
  // their budgets, so each split costs a sweep over counts.
  void leaf_parent(int level, int n, const int* list, int S, Out out) {
    Frame f(arena_);
    int* minm = f.take<int>(ctx_.npred + 1);
    int* maxm = f.take<int>(ctx_.npred + 1);
    bump(ctx_.counters.nn);
    if (counts_levels(K)) bump(ctx_.nnl[level]);
    // Building the scan also fills minm and maxm, which candidate_total() and the heap entry read,
    // so it has to come first.
    LeafSplits scan(ctx_, switches_, rows_.get(), f, n, list, minm, maxm);
    const int total = candidate_total(minm, maxm, ctx_.npred);
    const double h = getheterogeneity(&n, list);
    init_outputs(S, h, out);
    if (stays_leaf(level, n, S, total, h, out)) return;
    HeapEntry entry;
    if (answered_by_heap(level, minm, maxm, S, out, entry)) return;
    const int leaves = level + 1;
    if constexpr (every_size(K)) {
      scan.for_each([&](const LeafPair& p) {
        bump(ctx_.counters.ns);
        // The full search visits both children of each split without pruning, so both leaves count
        // even when the split does not help.
        bump(ctx_.counters.nn, 2);
        if (counts_levels(K)) bump(ctx_.nnl[leaves], 2);
        ctx_.note_leaf_depth(leaves);
        const double v = p.left + p.right;
        // A split needs two leaves, so budget 1 keeps the leaf. With h = 10, v = 7 and S = 3 the
        // risks become 10, 7, 7.
        for (int s = 2; s <= S; ++s) {
          if (!(out.risks[s - 1] > v)) continue;
          out.risks[s - 1] = v;
          if (!records(K)) continue;
          out.counts[s - 1] = 3;
          const LimitRecords trees(out.trees, S);
          trees.write_split(s, p.predictor, p.split, 2, v);
          trees.write_leaf(s, 2, p.left);
          trees.write_leaf(s, 3, p.right);
        }
      });
      finish_sizes(level, S, out);
      keep_in_heap(level, entry, S, out);
      return;
    }
    double risk = h;
    scan.for_each([&](const LeafPair& p) {
      bump(ctx_.counters.ns);
      // The same test as worth_dividing() on the last level, again after ns was counted.
      if (K == Kind::bb && !(risk > 0.0)) return;
      bump(ctx_.counters.nn);
      ctx_.note_leaf_depth(leaves);
      const bool left_first = !right_goes_first(ChildOrder::more_first, p.nl, p.nr);
      const double r1 = left_first ? p.left : p.right;
      // The second leaf counts only if the first alone beats the best. With risk 8, a first leaf
      // of 9 adds 1 to nn and nothing to nst; leaves of 3 and 4 add 2 and 1, and the risk becomes
      // 7.
      if (r1 >= risk) return;
      bump(ctx_.counters.nst);
      bump(ctx_.counters.nn);
      const double sum = r1 + (left_first ? p.right : p.left);
      if (!(sum < risk)) return;
      risk = sum;
      if (!records(K)) return;
      out.counts[0] = 3;
      write_split(out.trees, p.predictor, p.split, 2, sum);
      write_leaf(out.trees + 5, p.left);
      write_leaf(out.trees + 10, p.right);
    });
    if (records(K) && out.counts[0] <= slots(S) - 1)
      clear_slots(slot_at(out.trees, out.counts[0] + 1), slots(S) - out.counts[0]);
    out.risks[0] = risk;
  }

  std::unique_ptr<DepthBoundSolver> bounds_;
  // Built once in the constructor and handed to each leaf_parent() scan.
  std::unique_ptr<BinaryRows> rows_;
  bool interrupted_ = false;  // from then on nothing more goes into the heap
};

}  // namespace

void engines::run_size(SearchKind kind, int level, int n, const int* list, int S, NodeOut out) {
  switch (kind) {
    case SearchKind::size_tree: return run_engine<SizeEngine<Kind::tree>>(level, n, list, S, out);
    case SearchKind::size_bb: return run_engine<SizeEngine<Kind::bb>>(level, n, list, S, out);
    case SearchKind::size_all: return run_engine<SizeEngine<Kind::all>>(level, n, list, S, out);
    case SearchKind::size_all_heap:
      return run_engine<SizeEngine<Kind::all_heap>>(level, n, list, S, out);
    case SearchKind::size_tree_all:
      return run_engine<SizeEngine<Kind::tree_all>>(level, n, list, S, out);
    // A kind without a case above runs as the plain search, so a new kind needs its own.
    default: return run_engine<SizeEngine<Kind::plain>>(level, n, list, S, out);
  }
}
}  // namespace dulmet
