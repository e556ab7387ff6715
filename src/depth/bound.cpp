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

  node.for_each_split(lim, level, n, list, [&](int, int) {
    const int nl = node.nl, nr = node.nr;
    double leftbound = 0.0, rightbound = 0.0;
    // The second child is searched only while the first leaves room to improve.
    if (!search_children(nl, nr, true, bound, leftbound, rightbound, [&](bool right) {
          return right ? depth_tree_bound(arena, level + 1, nr, node.right)
                       : depth_tree_bound(arena, level + 1, nl, node.left);
        }))
      return;
    if (bound > leftbound + rightbound) bound = leftbound + rightbound;
  });
  return bound;
}

void literal::depth_bound(int level, int n, const int* list, double* bound) {
  Arena arena;
  *bound = depth_tree_bound(arena, level, n, list);
}

}  // namespace dulmet
