// The size-limited search with branch and bound: before dividing the leaf
// budget of a split, the split is passed over when the depth-limited optimum
// of its children (which no tree of any size below them beats) already
// shows it cannot improve on the best so far.
#include "depth/bound.h"
#include "hooks/callbacks.h"
#include "search/failure.h"
#include "search/search_calls.h"
#include "size/budget.h"
#include "size/size_node.h"
#include "depth/fast_depth.h"
#include "size/fast_size.h"

namespace dulmet {
namespace size_limited {
namespace {

// True when the split cannot beat `best`. The comparisons are strict: the
// budget loop accepts only a strictly smaller risk. Children at the deepest
// level are leaves; their bounds count as 0.
bool cut_by_bound(Arena& arena, int level, const NodeSplits& node, double best) {
  if (level >= maxlevel - 1) return !(best > 0.0);
  const double leftbound = depth_tree_bound(arena, level + 1, node.nl, node.left);
  if (!(best > leftbound)) return true;
  const double rightbound = depth_tree_bound(arena, level + 1, node.nr, node.right);
  return !(best > leftbound + rightbound);
}

double search(Arena& arena, int level, int n, const int* list, int limit) {
  bump(nn);
  Frame frame(arena);
  NodeSplits node(frame, n);
  const int total = node.read_ranges(n, list);
  double risk = getheterogeneity(&n, list);
  if (stays_leaf(level, n, limit, total, risk)) return risk;

  const BudgetRange budgets = budget_range(limit, maxlevel - level);
  const bool root = level == 0;
  // The root starts from the caller's upper bound, not its own leaf risk.
  if (root) risk = boundh;
  bool improved = false;
  for (int i = 1; i <= npred; ++i) {
    for (int j = node.minm[i - 1]; j < node.maxm[i - 1]; ++j) {
      if (root) outputprogress(&i, &j);
      if (level <= maxilevel && isinterrupted()) return risk;
      if (!node.split(i, j, n, list)) continue;
      bump(ns);
      if (cut_by_bound(arena, level, node, risk)) continue;
      if (!budgets.admissible()) continue;
      const SearchOrder kids(node);
      for (int b = budgets.half; b >= budgets.lowest(); --b) {
        const double r1 = search(arena, level + 1, kids.nfirst, kids.first, b);
        // A smaller budget cannot lower the first child's risk.
        if (r1 >= risk) break;
        bump(nst);
        const double r2 = search(arena, level + 1, kids.nsecond, kids.second, limit - b);
        if (r1 + r2 < risk) {
          risk = r1 + r2;
          improved = true;
        }
      }
    }
  }
  if (root && !improved) risk = getheterogeneity(&n, list);
  return risk;
}

}  // namespace
}  // namespace size_limited
}  // namespace dulmet

extern "C" void optmaxsizetreebb(const int* level, const int* n, const int* list, const int* S,
                                 double* risk) {
  dulmet::at_c_boundary([&] {
    if (dulmet::fast_search_usable()) return dulmet::fast_size_bb(*level, *n, list, *S, risk);
    dulmet::Arena arena;
    *risk = dulmet::size_limited::search(arena, *level, *n, list, *S);
  });
}
