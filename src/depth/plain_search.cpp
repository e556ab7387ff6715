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

double best_depth_risk(Arena& arena, int level, int n, const int* list) {
  Frame frame(arena);
  const SearchLimits lim = current_limits();
  bump(nn);
  NodeScratch node(frame, n);
  const int total = node.read_ranges(n, list);
  double risk = getheterogeneity(&n, list);
  if (stays_leaf(lim, total, level, n, risk)) {
    note_leaf_depth(level);
    return leaf_risk(lim, n, risk);
  }

  for (int i = 1; i <= npred; ++i) {
    for (int j = node.minm[i - 1]; j < node.maxm[i - 1]; ++j) {
      if (interrupted_at(lim, level, i, j)) return risk;
      int nl = 0, nr = 0;
      if (!getvalidsplitany(&j, &i, &n, list, &nl, node.left, &nr, node.right)) continue;
      bump(ns);
      double leftrisk, rightrisk;
      if (right_goes_first(ChildOrder::fewer_first, nl, nr)) {
        rightrisk = best_depth_risk(arena, level + 1, nr, node.right);
        leftrisk = best_depth_risk(arena, level + 1, nl, node.left);
      } else {
        leftrisk = best_depth_risk(arena, level + 1, nl, node.left);
        rightrisk = best_depth_risk(arena, level + 1, nr, node.right);
      }
      if (risk > leftrisk + rightrisk) risk = leftrisk + rightrisk;
    }
  }
  return risk;
}

}  // namespace

void literal::depth_plain(int level, int n, const int* list, double* risk) {
  Arena arena;
  *risk = best_depth_risk(arena, level, n, list);
}
}  // namespace dulmet
