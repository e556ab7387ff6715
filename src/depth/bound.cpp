// The depth-tree bound: the exhaustive depth-limited search without node
// and split counting, dropping a split as soon as its first child alone
// reaches the best value so far.
#include "depth/bound.h"

#include "depth/literal_depth.h"
#include "measures/measures.h"
#include "rules/child_order.h"
#include "rules/leaf_rule.h"
#include "rules/poll_rule.h"
#include "search/counters.h"
#include "search/node_scratch.h"

namespace dulmet {

double depth_tree_bound(Arena& arena, int level, int n, const int* list) {
  Frame frame(arena);
  const SearchLimits lim = current_limits();
  NodeScratch node(frame, n);
  const int total = node.read_ranges(n, list);
  double bound = getheterogeneity(&n, list);
  if (stays_leaf(lim, total, level, n, bound)) {
    note_leaf_depth(level);
    return leaf_risk(lim, n, bound);
  }

  for (int i = 1; i <= npred; ++i) {
    for (int j = node.minm[i - 1]; j < node.maxm[i - 1]; ++j) {
      if (interrupted_at(lim, level, i, j)) return bound;
      int nl = 0, nr = 0;
      if (!getvalidsplitany(&j, &i, &n, list, &nl, node.left, &nr, node.right)) continue;
      double leftbound, rightbound;
      if (right_goes_first(ChildOrder::fewer_first, nl, nr)) {
        rightbound = depth_tree_bound(arena, level + 1, nr, node.right);
        if (!(rightbound < bound)) continue;
        leftbound = depth_tree_bound(arena, level + 1, nl, node.left);
      } else {
        leftbound = depth_tree_bound(arena, level + 1, nl, node.left);
        if (!(leftbound < bound)) continue;
        rightbound = depth_tree_bound(arena, level + 1, nr, node.right);
      }
      if (bound > leftbound + rightbound) bound = leftbound + rightbound;
    }
  }
  return bound;
}

void literal::depth_bound(int level, int n, const int* list, double* bound) {
  Arena arena;
  *bound = depth_tree_bound(arena, level, n, list);
}

}  // namespace dulmet
