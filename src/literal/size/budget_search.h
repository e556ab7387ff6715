// The risk-only size-limited search, with or without branch and bound:
// every valid split, every admissible division of the leaf budget, the
// larger child first with the larger budget. With bounds, a split is
// passed over before its budget is divided when the depth-limited optima
// of its children (which no tree of any size below them beats) show it
// cannot improve on the best so far.
#pragma once
#include "literal/depth/bound.h"
#include "hooks/callbacks.h"
#include "rules/budget_range.h"
#include "rules/poll_rule.h"
#include "literal/size/size_node.h"

namespace dulmet {
namespace size_limited {

// True when the split cannot beat `best`. The comparisons are strict: the
// budget loop accepts only a strictly smaller risk. Children at the deepest
// level are leaves; their bounds count as 0.
inline bool cut_by_bound(Arena& arena, int level, const NodeSplits& node, double best) {
  if (level >= maxlevel - 1) return !(best > 0.0);
  const double leftbound = depth_tree_bound(arena, level + 1, node.nl, node.left);
  if (!(best > leftbound)) return true;
  const double rightbound = depth_tree_bound(arena, level + 1, node.nr, node.right);
  return !(best > leftbound + rightbound);
}

// The plain search polls the interruption at the root only, the bounded
// one down to maxilevel.
template <bool Bounded>
constexpr PollReach kReach = Bounded ? PollReach::shallow : PollReach::root;

template <bool Bounded>
double budget_search(Arena& arena, int level, int n, const int* list, int limit) {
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
  const bool finished = node.for_each_split(current_limits(), level, n, list, [&](int, int) {
    bump(ns);
    if (Bounded && cut_by_bound(arena, level, node, risk)) return;
    if (!budgets.admissible()) return;
    const SearchOrder kids(node);
    for (int b = budgets.half; b >= budgets.lowest(); --b) {
      const double r1 = budget_search<Bounded>(arena, level + 1, kids.nfirst, kids.first, b);
      // A smaller budget cannot lower the first child's risk.
      if (r1 >= risk) break;
      bump(nst);
      const double r2 =
          budget_search<Bounded>(arena, level + 1, kids.nsecond, kids.second, limit - b);
      if (r1 + r2 < risk) {
        risk = r1 + r2;
        improved = true;
      }
    }
  }, kReach<Bounded>);
  if (!finished) return risk;
  if (root && !improved) risk = getheterogeneity(&n, list);
  return risk;
}

}  // namespace size_limited
}  // namespace dulmet
