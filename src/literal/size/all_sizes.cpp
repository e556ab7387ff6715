// All-sizes searches of the risk: one recursion gives, for every leaf
// budget s = 1..S, the lowest risk of a tree with at most s leaves. Each
// valid split solves both children once for every budget up to S - 1 and
// combines their risk vectors by a min-plus convolution.
//
// The heap-assisted variant also keeps in `path` the splits that lead to
// the node, and answers a level-2 node from the level-2 heap when an
// earlier visit of the same node left its results there.
#include <algorithm>

#include "level2/level2heap.h"
#include "level2/level2path.h"
#include "hooks/callbacks.h"
#include "rules/limit_records.h"
#include "rules/poll_rule.h"
#include "rules/risk_order.h"
#include "literal/size/all_sizes_node.h"
#include "literal/size/literal_size.h"

namespace dulmet {
namespace {

void count_level_visit(int level) {
  if (nnl && level >= 0 && level < npathrows) bump(nnlat(level));
}


template <bool WithHeap>
class AllSizesSearch {
 public:
  explicit AllSizesSearch(Arena& arena) : arena_(arena) {}

  void node(int level, int n, const int* list, int S, double* risk) {
    Frame frame(arena_);
    bump(nn);
    count_level_visit(level);
    if (WithHeap && level == 0) clear_path();
    const NodeRanges ranges = node_ranges(frame, n, list);
    const double h = getheterogeneity(&n, list);
    if (S <= 0) {
      note_leaf_depth(level);
      return;
    }
    std::fill(risk, risk + S, h);
    switch (leaf_outcome(level, n, S, ranges.total, h)) {
      case LeafOutcome::penalised_leaf: std::fill(risk, risk + S, kPenaltyRisk); return;
      case LeafOutcome::leaf: return;
      case LeafOutcome::split: break;
    }
    HeapEntry entry;
    if (WithHeap && level == 2) {
      entry = level2_entry(ranges.minm, ranges.maxm);
      if (take_from_heap(entry, S, risk)) {
        bump(nr);
        return;
      }
    }
    if (!try_splits(frame, level, n, list, S, risk, ranges)) return;
    lower_to_running_min(risk, S);
    if (WithHeap && level == 2 && !interrupted_) store_in_heap(entry, S, risk);
  }

 private:
  // Returns false when an interruption cut the node short.
  bool try_splits(Frame& frame, int level, int n, const int* list, int S, double* risk,
                  const NodeRanges& ranges) {
    int* left = frame.take<int>(n);
    int* right = frame.take<int>(n);
    double* leftrisk = frame.take<double>(S - 1);
    double* rightrisk = frame.take<double>(S - 1);
    const int child = level + 1;
    for (int i = 1; i <= npred; ++i) {
      if (WithHeap) set_path(child, 1, i);
      for (int j = ranges.minm[i - 1]; j < ranges.maxm[i - 1]; ++j) {
        if (interrupted_at(current_limits(), level, i, j)) {
          interrupted_ = true;
          return false;
        }
        int nleft = 0, nright = 0;
        if (!getvalidsplitany(&j, &i, &n, list, &nleft, left, &nright, right)) continue;
        bump(ns);
        if (WithHeap) set_path(child, 2, j);
        node(child, nleft, left, S - 1, leftrisk);
        if (WithHeap) set_path(child, 2, right_code(i, j));
        node(child, nright, right, S - 1, rightrisk);
        combine_leaf_budgets(risk, S, leftrisk, rightrisk, [](int, int, double) {});
      }
    }
    return true;
  }

  Arena& arena_;
  // Once set, results of unfinished nodes may be about, so nothing more is
  // stored in the heap.
  bool interrupted_ = false;
};

}  // namespace

void literal::size_all(int level, int n, const int* list, int S, double* risks) {
  Arena arena;
  AllSizesSearch<false>(arena).node(level, n, list, S, risks);
}

void literal::size_all_heap(int level, int n, const int* list, int S, double* risks) {
  Arena arena;
  AllSizesSearch<true>(arena).node(level, n, list, S, risks);
}
}  // namespace dulmet
