// The risk-only depth-limited recursion: the lowest risk of any tree
// rooted at a node whose leaves lie no deeper than maxlevel. The plain
// search counts nodes and splits and searches both children of every
// split; the depth-tree bound counts neither and drops a split as soon as
// its first child alone reaches the best value so far.
#pragma once

#include "measures/measures.h"
#include "rules/child_order.h"
#include "rules/leaf_rule.h"
#include "search/counters.h"
#include "search/node_scratch.h"

namespace dulmet {

template <bool Bound>
double best_depth_risk(Arena& arena, int level, int n, const int* list) {
  Frame frame(arena);
  const SearchLimits lim = current_limits();
  if (!Bound) bump(nn);
  NodeScratch node(frame, n);
  const int total = node.read_ranges(n, list);
  double risk = getheterogeneity(&n, list);
  if (stays_leaf(lim, total, level, n, risk)) {
    note_leaf_depth(level);
    return leaf_risk(lim, n, risk);
  }

  node.for_each_split(lim, level, n, list, [&](int, int) {
    if (!Bound) bump(ns);
    const int nleft = node.nl, nright = node.nr;
    double leftrisk = 0.0, rightrisk = 0.0;
    if (!search_children(nleft, nright, Bound, risk, leftrisk, rightrisk, [&](bool right) {
          return right ? best_depth_risk<Bound>(arena, level + 1, nright, node.right)
                       : best_depth_risk<Bound>(arena, level + 1, nleft, node.left);
        }))
      return;
    if (risk > leftrisk + rightrisk) risk = leftrisk + rightrisk;
  });
  return risk;
}

}  // namespace dulmet
