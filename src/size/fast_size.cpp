/*
 * Searches for the tree of least risk with at most S leaves, or for one result per budget 1..S,
 * with a single recursive engine specialised by kind of output. Every node enters through visit(),
 * which takes the last-level shortcut, the cache or solve(); solve() goes on to leaf_parent() or
 * to a full split search, which calls visit() for both children. Counters, deepest leaf and path
 * are process-wide, so each shortcut has to leave them as the full search would. Scratch comes
 * from one arena, through a frame per node.
 */
#include "size/fast_size.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "depth/fast_depth.h"
#include "depth/leaf_splits.h"
#include "heap/level2heap.h"
#include "heap/level2path.h"
#include "hooks/callbacks.h"
#include "measures/measures.h"
#include "rules/budget_range.h"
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

// The kind is a template argument of the engine. Choices made on it with a plain if must still
// compile for every kind, even where the branch is never taken.
enum class Kind { plain, tree, bb, all, all_heap, tree_all };

// Where this is false the entry points pass null for trees and counts, so each use of either is
// guarded by it.
constexpr bool records(Kind k) { return k == Kind::tree || k == Kind::tree_all; }
constexpr bool every_size(Kind k) {
  return k == Kind::all || k == Kind::all_heap || k == Kind::tree_all;
}
// tree_all is left out on purpose of this test: it gives every size but does not touch nnl.
constexpr bool counts_levels(Kind k) { return k == Kind::all || k == Kind::all_heap; }
// The heap-assisted search probes and stores level-2 nodes by their path.
constexpr bool uses_heap(Kind k) { return k == Kind::all_heap; }

// Value v of slot k of the tree for size s, in arrays of S sizes.
inline std::ptrdiff_t at(int S, int s, int v, std::ptrdiff_t k) { return record_cell(S, s, v, k); }

// Outputs of one node: risk(s), and with trees the records and node counts.
struct Out {
  // S values for the kinds that give every size, else one.
  double* risks;
  double* trees;   // single tree: 2S-1 slots; every size: S x 5 x (2S-1)
  int* counts;     // node counts (one, or one per size)
};

// One engine serves one call from outside. Its cache and its interruption flag are shared by all
// nodes of that call and end with it.
template <Kind K>
class SizeEngine {
 public:
  // With the cache switched off its budget is 0, and visit() never asks it.
  explicit SizeEngine(const Accelerations& a)
      : switches_(a), cache_(a.subtree_cache ? a.cache_budget_bytes : 0) {
    // Only branch and bound needs this solver; for the other kinds the pointer stays null.
    if (K == Kind::bb) bounds_ = std::make_unique<DepthBoundSolver>();
    // Built from the data in place now, so the driver's arrays must be set before an engine is
    // made.
    if (a.count_kernel) rows_ = BinaryRows::for_current_data();
  }

  // The order of the tests matters: a last-level node is settled before polling or the cache is
  // considered. out must have room for the results of budget S.
  void visit(int level, int n, const int* list, int S, Out out) {
    if (switches_.leaf_shortcut && level >= maxlevel) return last_level_leaf(level, n, list, S, out);
    // Subtrees holding level-2 nodes touch the heap, so they are searched.
    const bool heap_level = uses_heap(K) && level <= 2;
    // A polled node is searched every time, because an answer from the cache would leave out its
    // hook calls.
    if (polled(level) || heap_level || !switches_.subtree_cache) return solve(level, n, list, S, out);
    remembered(level, n, list, S, out);
  }

 private:
  // The plain search polls at the root only; the others down to maxilevel.
  static constexpr PollReach kReach = K == Kind::plain ? PollReach::root : PollReach::shallow;
  static bool polled(int level) { return polls_at(current_limits(), level, kReach); }

  // A binary tree with S leaves has 2S - 1 nodes: 7 for S = 4.
  static std::ptrdiff_t slots(int S) { return 2 * static_cast<std::ptrdiff_t>(S) - 1; }
  // Doubles taken by the tree records of one node. For S = 3 that is 25 for a single tree and 75
  // for every size.
  static std::ptrdiff_t record_values(int S) {
    if (K == Kind::tree) return kSlotValues * slots(S);
    if (K == Kind::tree_all) return kSlotValues * static_cast<std::ptrdiff_t>(S) * slots(S);
    return 0;
  }
  static int count_values(int S) { return K == Kind::tree ? 1 : K == Kind::tree_all ? S : 0; }
  // S can be 0 or less in the every-size kinds; the maximum then makes the number of values to
  // copy zero.
  static int risk_values(int S) { return every_size(K) ? std::max(S, 0) : 1; }
  // One count for each level from this one down to maxlevel: 3 at level 3 when maxlevel is 5.
  static int level_values(int level) { return counts_levels(K) ? maxlevel - level + 1 : 0; }

  // leaf_parent() makes no hook calls, so polled nodes are kept from it; with a budget below 2 no
  // split is possible and the ordinary path returns the leaf.
  void solve(int level, int n, const int* list, int S, Out out) {
    if (!polled(level) && switches_.count_kernel && level == maxlevel - 1 && S >= 2)
      return leaf_parent(level, n, list, S, out);
    if constexpr (every_size(K))
      search_all(level, n, list, S, out);
    else
      search_single(level, n, list, S, out);
  }

  // Results are packed as doubles in a fixed order: risks, node counts, tree records, level
  // counts. Storing and reading back must agree on it. For the plain every-size kind with S = 4 at
  // level 3 of 5, that makes 4 + 0 + 0 + 3 = 7 values.
  void remembered(int level, int n, const int* list, int S, Out out) {
    const int nrisk = risk_values(S), ncount = count_values(S), nlevel = level_values(level);
    const std::ptrdiff_t nrecord = record_values(S);
    SubtreeCache::Entry hit;
    if (cache_.find(level, S, n, list, hit)) {
      const double* v = hit.values;
      std::copy(v, v + nrisk, out.risks);
      v += nrisk;
      for (int t = 0; t < ncount; ++t) out.counts[t] = static_cast<int>(v[t]);
      v += ncount;
      if (records(K)) std::memcpy(out.trees, v, sizeof(double) * nrecord);
      v += nrecord;
      // These are increments, added to the counts of the current call, not totals to be assigned.
      for (int t = 0; t < nlevel; ++t) bump(nnl[level + t], static_cast<std::uint32_t>(v[t]));
      // nr is not part of the effect. It rises only at level 2 of the heap kind, and such nodes
      // are never remembered.
      replay(hit.effect);
      return;
    }
    Frame f(arena_);
    // The extra element keeps the request above zero for kinds that count no levels.
    std::uint32_t* nnl0 = f.take<std::uint32_t>(nlevel + 1);
    for (int t = 0; t < nlevel; ++t) nnl0[t] = static_cast<std::uint32_t>(nnl[level + t]);
    // Must be built just before the search and finished just after it: it sets depth to 0, so that
    // the reach measured is the subtree's own.
    EffectScope measured;
    solve(level, n, list, S, out);
    const SubtreeEffect effect = measured.finish();
    const std::ptrdiff_t total = nrisk + ncount + nrecord + nlevel;
    double* packed = f.take<double>(total);
    double* v = packed;
    v = std::copy(out.risks, out.risks + nrisk, v);
    for (int t = 0; t < ncount; ++t) *v++ = out.counts[t];
    // Slots past a tree's node count may never have been written: bytes.
    if (records(K)) std::memcpy(v, out.trees, sizeof(double) * nrecord);
    v += nrecord;
    // Unsigned subtraction gives the right increment even across a wrap: from 4294967294 to 3 is
    // 5.
    for (int t = 0; t < nlevel; ++t)
      *v++ = static_cast<std::uint32_t>(nnl[level + t]) - nnl0[t];
    cache_.insert(level, S, n, list, packed, static_cast<int>(total), effect);
  }

  // Node entry shared by every node: counts, ranges, leaf risk.
  double enter(int level, int n, const int* list, int* minm, int* maxm, int& total) {
    // The node is counted before anything else, so it counts even when it turns out to be a leaf
    // or the heap answers for it.
    bump(nn);
    if (counts_levels(K)) bump(nnl[level]);
    getminmaxmspace(&n, list, minm, maxm);
    total = candidate_total(minm, maxm, npred);
    return getheterogeneity(&n, list);
  }

  // Makes the node a one-leaf tree of risk h, the result that splits must beat. For every size
  // only slot 1 of each tree is written; a single tree also gets its other slots emptied, four of
  // them for S = 3.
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

  // Changes the risk alone, in the result and in slot 1, so init_outputs() must have run first to
  // fill the other values and the counts.
  void penalise(int S, Out out) {
    if constexpr (every_size(K)) {
      for (int s = 1; s <= S; ++s) out.risks[s - 1] = kPenaltyRisk;
      if (records(K))
        for (int s = 1; s <= S; ++s) out.trees[at(S, s, 5, 1)] = kPenaltyRisk;
    } else {
      out.risks[0] = kPenaltyRisk;
      if (records(K)) out.trees[4] = kPenaltyRisk;
    }
  }

  // True when the node stays a leaf (its outputs then hold the leaf).
  bool stays_leaf(int level, int n, int S, int total, double h, Out out) {
    const SearchLimits lim = current_limits();
    // The qualified name reaches the free function, which this member of the same name would
    // otherwise hide.
    if (!dulmet::stays_leaf(lim, total, level, n, h, S)) return false;
    note_leaf_depth(level);
    if (penalised(lim, n)) penalise(S, out);
    return true;
  }

  // Does the bookkeeping of enter() without working out the split ranges, which a node at the last
  // level has no use for.
  void last_level_leaf(int level, int n, const int* list, int S, Out out) {
    bump(nn);
    if (counts_levels(K)) bump(nnl[level]);
    const double h = getheterogeneity(&n, list);
    note_leaf_depth(level);
    // No size means no output to write, but the node and its leaf depth have been counted by now,
    // as in search_all().
    if (every_size(K) && S <= 0) return;
    init_outputs(S, h, out);
    if (penalised(current_limits(), n)) penalise(S, out);
  }

  // The split-index hooks; true: stop at once.
  bool interrupted(int level, int i, int j) {
    // The flag does not end the loops of the ancestors: each of them polls again at its own next
    // split. It is read only where results would go into the heap.
    if (!interrupted_at(current_limits(), level, i, j, kReach)) return false;
    interrupted_ = true;
    return true;
  }

  // The heap's answer for a level-2 node, when it has one.
  bool answered_by_heap(int level, const int* minm, const int* maxm, int S, Out out,
                        HeapEntry& entry) {
    // entry is filled even when the heap has no answer, since keep_in_heap() stores into the same
    // entry once the node has been searched.
    if (!uses_heap(K) || level != 2) return false;
    entry = level2_entry(minm, maxm);
    if (!take_from_heap(entry, S, out.risks)) return false;
    bump(nr);
    return true;
  }

  // Results of a level-2 node searched to the end go into its entry.
  void keep_in_heap(int level, const HeapEntry& entry, int S, Out out) const {
    // An interrupted search leaves risks that untried splits could still lower; stored, they would
    // later pass for final results.
    if (uses_heap(K) && level == 2 && !interrupted_) store_in_heap(entry, S, out.risks);
  }

  // Tries each split with each division of the budget and keeps the best sum. The result is
  // written to out.risks only on leaving, while an improved tree is copied as soon as it is found.
  void search_single(int level, int n, const int* list, int S, Out out) {
    Frame f(arena_);
    // npred may be 0, and the extra element keeps the request above zero.
    int* minm = f.take<int>(npred + 1);
    int* maxm = f.take<int>(npred + 1);
    int total = 0;
    const double h = enter(level, n, list, minm, maxm, total);
    init_outputs(S, h, out);
    if (stays_leaf(level, n, S, total, h, out)) return;
    const size_limited::BudgetRange range = size_limited::budget_range(S, maxlevel - level);
    // At the root a split has to beat boundh, not the leaf's own risk.
    double risk = level == 0 ? boundh : h;
    bool improved = false;
    int* left = f.take<int>(n);
    int* right = f.take<int>(n);
    // A child gets at most S - 1 leaves, as the other needs one: 5 slots for S = 4. Both buffers
    // are reused for every split and budget.
    const std::ptrdiff_t childslots = slots(S - 1);
    double* lbuf = records(K) ? f.take<double>(5 * childslots) : nullptr;
    double* rbuf = records(K) ? f.take<double>(5 * childslots) : nullptr;
    // This nr is the size of the right child and hides the counter nr for the rest of the method.
    int lcount = 0, rcount = 0, nl = 0, nr = 0;
    for (int i = 1; i <= npred; ++i) {
      for (int j = minm[i - 1]; j < maxm[i - 1]; ++j) {
        if (interrupted(level, i, j)) {
          out.risks[0] = risk;
          return;
        }
        if (!getvalidsplitany(&j, &i, &n, list, &nl, left, &nr, right)) continue;
        // Counted before the bound and the budget range are tested, so a split dropped by either
        // still shows in ns.
        bump(ns);
        if (K == Kind::bb && !worth_dividing(level, risk, nl, left, nr, right)) continue;
        if (!range.admissible()) continue;
        // The order affects the counters: the second child is not visited when the first alone
        // already reaches the best risk.
        const bool left_first = !right_goes_first(ChildOrder::more_first, nl, nr);
        // b is the budget of the child searched first and S - b that of the other: with S = 6 and
        // b = 4 they may use 4 and 2 leaves.
        for (int b = range.half; b >= range.lowest(); --b) {
          double rl = 0.0, rr = 0.0;
          if (left_first)
            visit(level + 1, nl, left, b, {&rl, lbuf, &lcount});
          else
            visit(level + 1, nr, right, b, {&rr, rbuf, &rcount});
          const double r1 = left_first ? rl : rr;
          // Leaving here also takes for granted that risks are not negative, so the second child
          // cannot bring the sum below r1.
          if (r1 >= risk) break;  // a smaller budget cannot do better
          bump(nst);
          if (left_first)
            visit(level + 1, nr, right, S - b, {&rr, rbuf, &rcount});
          else
            visit(level + 1, nl, left, S - b, {&rl, lbuf, &lcount});
          const double sum = r1 + (left_first ? rr : rl);
          // Strictly smaller, so among equal sums the first one found stays.
          if (sum < risk) {
            risk = sum;
            improved = true;
            if (records(K)) adopt(out, i, j, risk, lbuf, lcount, rbuf, rcount);
          }
        }
      }
    }
    // A larger tree adopted earlier can leave nodes behind the end of a smaller, better one. With
    // S = 4 and 3 nodes, slots 4 to 7 are emptied.
    if (records(K) && out.counts[0] <= slots(S) - 1)
      clear_slots(slot_at(out.trees, out.counts[0] + 1), slots(S) - out.counts[0]);
    // Without a winning split the root is a leaf, and h must replace boundh, which belongs to no
    // tree found here.
    if (level == 0 && !improved) risk = h;
    out.risks[0] = risk;
  }

  static void adopt(Out out, int i, int j, double risk, const double* lbuf, int lcount,
                    const double* rbuf, int rcount) {
    // Preorder: with 3 nodes on the left and 1 on the right the tree has 5, the left child fills
    // slots 2 to 4, the right one slot 5, and the right offset is 4.
    out.counts[0] = lcount + rcount + 1;
    write_split(out.trees, i, j, lcount + 1, risk);
    copy_slots(out.trees + 5, lbuf, lcount);
    copy_slots(slot_at(out.trees, lcount + 2), rbuf, rcount);
  }

  // Branch and bound: the children's depth-limited optima bound every tree
  // through the split.
  bool worth_dividing(int level, double risk, int nl, const int* left, int nr, const int* right) {
    // The left bound is tried alone first, which can save the right one. A split whose bound only
    // equals the best risk is dropped too, as it could not be a strict gain.
    if (level < maxlevel - 1) {
      const double bl = bounds_->bound(level + 1, nl, left);
      if (!(risk > bl)) return false;
      const double br = bounds_->bound(level + 1, nr, right);
      return risk > bl + br;
    }
    // The children are leaves here and cost little, so no bound is computed; only a best risk of
    // zero rules the split out.
    return risk > 0.0;
  }

  // Each child is visited once per split and returns its results for all budgets 1..S - 1
  // together, which convolve() then pairs up.
  void search_all(int level, int n, const int* list, int S, Out out) {
    Frame f(arena_);
    int* minm = f.take<int>(npred + 1);
    int* maxm = f.take<int>(npred + 1);
    int total = 0;
    // The path must be empty before the first split writes its steps into it.
    if (uses_heap(K) && level == 0) clear_path();
    const double h = enter(level, n, list, minm, maxm, total);
    if (S <= 0) return note_leaf_depth(level);
    init_outputs(S, h, out);
    if (stays_leaf(level, n, S, total, h, out)) return;
    HeapEntry entry;
    if (answered_by_heap(level, minm, maxm, S, out, entry)) return;
    int* left = f.take<int>(n);
    int* right = f.take<int>(n);
    const int C = S - 1;
    double* lrisks = f.take<double>(C);
    double* rrisks = f.take<double>(C);
    // For S = 4 each child holds 3 trees of 5 slots: 75 doubles.
    const std::ptrdiff_t childvalues = kSlotValues * static_cast<std::ptrdiff_t>(C) * slots(C);
    double* ltrees = records(K) ? f.take<double>(childvalues) : nullptr;
    double* rtrees = records(K) ? f.take<double>(childvalues) : nullptr;
    int* lcounts = records(K) ? f.take<int>(C) : nullptr;
    int* rcounts = records(K) ? f.take<int>(C) : nullptr;
    int nl = 0, nr = 0;
    const int child = level + 1;
    for (int i = 1; i <= npred; ++i) {
      if (uses_heap(K)) set_path(child, 1, i);
      for (int j = minm[i - 1]; j < maxm[i - 1]; ++j) {
        if (interrupted(level, i, j)) return;
        if (!getvalidsplitany(&j, &i, &n, list, &nl, left, &nr, right)) continue;
        bump(ns);
        // The path has to name the child before the visit, since a level-2 node finds its heap
        // entry through it. The same row is rewritten for the right child once the left one is
        // done.
        if (uses_heap(K)) set_path(child, 2, j);
        visit(child, nl, left, C, {lrisks, ltrees, lcounts});
        if (uses_heap(K)) set_path(child, 2, right_code(i, j));
        visit(child, nr, right, C, {rrisks, rtrees, rcounts});
        convolve(S, i, j, lrisks, ltrees, lcounts, rrisks, rtrees, rcounts, out);
      }
    }
    // Comes before the store: a node answered from the heap returns at once, so the risks kept
    // there must already be in their final form.
    finish_sizes(level, S, out);
    keep_in_heap(level, entry, S, out);
  }

  // Size s of the node from sizes s - k (left) and k (right) of the children.
  static void convolve(int S, int i, int j, const double* lrisks, double* ltrees,
                       const int* lcounts, const double* rrisks, double* rtrees,
                       const int* rcounts, Out out) {
    const LimitRecords mine(out.trees, S), left(ltrees, S - 1), right(rtrees, S - 1);
    // The lambda only records the tree for a size that has improved; kinds without trees do
    // nothing in it.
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
    // Gives the results and counter changes of the ordinary search without visiting the children,
    // whose visits are therefore counted by hand below.
    Frame f(arena_);
    int* minm = f.take<int>(npred + 1);
    int* maxm = f.take<int>(npred + 1);
    bump(nn);
    if (counts_levels(K)) bump(nnl[level]);
    // Building the scan also fills minm and maxm, so it must come before candidate_total() reads
    // them.
    LeafSplits scan(rows_.get(), f, n, list, minm, maxm);
    const int total = candidate_total(minm, maxm, npred);
    const double h = getheterogeneity(&n, list);
    init_outputs(S, h, out);
    if (stays_leaf(level, n, S, total, h, out)) return;
    HeapEntry entry;
    if (answered_by_heap(level, minm, maxm, S, out, entry)) return;
    const int leaves = level + 1;
    if constexpr (every_size(K)) {
      scan.for_each([&](const LeafPair& p) {
        bump(ns);
        // An every-size search visits both children whatever their risks, hence 2 at once.
        bump(nn, 2);
        if (counts_levels(K)) bump(nnl[leaves], 2);
        note_leaf_depth(leaves);
        const double v = p.left + p.right;
        // A tree of two leaves fits every budget from 2 up, so one sum is offered to all of them.
        for (int s = 2; s <= S; ++s) {
          if (!(out.risks[s - 1] > v)) continue;
          out.risks[s - 1] = v;
          if (!records(K)) continue;
          out.counts[s - 1] = 3;
          out.trees[at(S, s, 1, 1)] = p.predictor;
          out.trees[at(S, s, 2, 1)] = p.split;
          // Offsets 1 and 2 lead from slot 1 to the two leaves in slots 2 and 3.
          out.trees[at(S, s, 3, 1)] = 1.0;
          out.trees[at(S, s, 4, 1)] = 2.0;
          out.trees[at(S, s, 5, 1)] = v;
          for (int fv = 1; fv <= 4; ++fv)
            out.trees[at(S, s, fv, 2)] = out.trees[at(S, s, fv, 3)] = 0.0;
          out.trees[at(S, s, 5, 2)] = p.left;
          out.trees[at(S, s, 5, 3)] = p.right;
        }
      });
      finish_sizes(level, S, out);
      keep_in_heap(level, entry, S, out);
      return;
    }
    double risk = h;
    scan.for_each([&](const LeafPair& p) {
      bump(ns);
      // Stands for worth_dividing(): with a best risk of zero, branch and bound visits neither
      // child.
      if (K == Kind::bb && !(risk > 0.0)) return;
      // The children are counted one at a time because the second is reached only if the first
      // alone stays below the best risk.
      bump(nn);
      note_leaf_depth(leaves);
      const bool left_first = !right_goes_first(ChildOrder::more_first, p.nl, p.nr);
      const double r1 = left_first ? p.left : p.right;
      // Corresponds to the break in search_single(), so nst and the second child go uncounted
      // here.
      if (r1 >= risk) return;
      bump(nst);
      bump(nn);
      const double sum = r1 + (left_first ? p.right : p.left);
      if (!(sum < risk)) return;
      risk = sum;
      if (!records(K)) return;
      out.counts[0] = 3;
      // The left child is a single node, so the right one lies 2 slots on; the leaves start at
      // doubles 5 and 10.
      write_split(out.trees, p.predictor, p.split, 2, sum);
      write_leaf(out.trees + 5, p.left);
      write_leaf(out.trees + 10, p.right);
    });
    // With S = 2 a split fills all three slots and nothing is left to empty.
    if (records(K) && out.counts[0] <= slots(S) - 1)
      clear_slots(slot_at(out.trees, out.counts[0] + 1), slots(S) - out.counts[0]);
    out.risks[0] = risk;
  }

  // A copy, so the switches stay the same for the whole search.
  Accelerations switches_;
  Arena arena_;
  SubtreeCache cache_;
  std::unique_ptr<DepthBoundSolver> bounds_;
  // Null when the count kernel is off; solve() then never calls leaf_parent(), its only user.
  std::unique_ptr<BinaryRows> rows_;
  bool interrupted_ = false;  // from then on nothing more goes into the heap
};

// A fresh engine for each call keeps cached results from outliving the data they were found on,
// since the driver's arrays last for one call.
template <Kind K>
void run(int level, int n, const int* list, int S, Out out) {
  SizeEngine<K> engine(accelerations());
  engine.visit(level, n, list, S, out);
}
}  // namespace

void fast_size_plain(int level, int n, const int* list, int S, double* risk) {
  run<Kind::plain>(level, n, list, S, {risk, nullptr, nullptr});
}
// nodecount receives one number; tree slots past it are set to -1 when the search runs to its end.
void fast_size_tree(int level, int n, const int* list, int S, double* risk, double* tree,
                    int* nodecount) {
  run<Kind::tree>(level, n, list, S, {risk, tree, nodecount});
}
void fast_size_bb(int level, int n, const int* list, int S, double* risk) {
  run<Kind::bb>(level, n, list, S, {risk, nullptr, nullptr});
}
void fast_size_all(int level, int n, const int* list, int S, double* risks) {
  run<Kind::all>(level, n, list, S, {risks, nullptr, nullptr});
}
void fast_size_all_heap(int level, int n, const int* list, int S, double* risks) {
  run<Kind::all_heap>(level, n, list, S, {risks, nullptr, nullptr});
}
// Needs all three arrays, sized for S; with S of 0 or less none of them is written.
void fast_size_tree_all(int level, int n, const int* list, int S, double* risks, double* trees,
                        int* nodecounts) {
  run<Kind::tree_all>(level, n, list, S, {risks, trees, nodecounts});
}
}  // namespace dulmet
