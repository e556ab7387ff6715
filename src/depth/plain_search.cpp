// The exhaustive depth-limited search: the lowest risk of any tree rooted
// at a node whose leaves lie no deeper than maxlevel.
#include "depth/literal_depth.h"
#include "measures/measures.h"
#include "rules/child_order.h"
#include "rules/leaf_rule.h"
#include "rules/poll_rule.h"
#include "search/counters.h"
#include "search/node_scratch.h"

namespace dulmet {
namespace {

// Each call takes its own frame from the shared arena, so a child's search leaves this node's two
// child lists intact until both children have been searched. The result starts as the node's own
// risk and can only fall as splits are tried.
double best_depth_risk(Arena& arena, int level, int n, const int* list) {
  Frame frame(arena);
  const SearchLimits lim = current_limits();
  // Counted ahead of the leaf test, so leaves are included in nn.
  bump(nn);
  NodeScratch node(frame, n);
  const int total = node.read_ranges(n, list);
  double risk = getheterogeneity(&n, list);
  if (stays_leaf(lim, total, level, n, risk)) {
    note_leaf_depth(level);
    return leaf_risk(lim, n, risk);
  }

  node.for_each_split(lim, level, n, list, [&](int, int) {
    bump(ns);
    const int nl = node.nl, nr = node.nr;
    double leftrisk = 0.0, rightrisk = 0.0;
    search_children(nl, nr, false, risk, leftrisk, rightrisk, [&](bool right) {
      return right ? best_depth_risk(arena, level + 1, nr, node.right)
                   : best_depth_risk(arena, level + 1, nl, node.left);
    });
    // With risk 10, children of 4 and 3 lower it to 7, and a later split must sum to less than 7
    // to count.
    if (risk > leftrisk + rightrisk) risk = leftrisk + rightrisk;
  });
  return risk;
}

}  // namespace

void literal::depth_plain(int level, int n, const int* list, double* risk) {
  Arena arena;
  *risk = best_depth_risk(arena, level, n, list);
}
}  // namespace dulmet
