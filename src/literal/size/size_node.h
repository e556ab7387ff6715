// What the size-limited searches do at a node around their split loop: the
// node's scratch, the leaf rule and the order of the two children.
#pragma once

#include "measures/measures.h"
#include "rules/child_order.h"
#include "rules/leaf_rule.h"
#include "search/counters.h"
#include "search/node_scratch.h"
#include "search/scratch.h"
#include "search/state.h"
#include "splits/splits.h"

namespace dulmet {
namespace size_limited {

// The node's scratch and the two children of the split in progress.
using NodeSplits = NodeScratch;

// True when the node stays a leaf; `risk` then holds its leaf risk. A node
// of exactly minnodesize objects is a leaf without the penalty.
inline bool stays_leaf(int level, int n, int limit, int total, double& risk) {
  const SearchLimits lim = current_limits();
  if (!dulmet::stays_leaf(lim, total, level, n, risk, limit)) return false;
  note_leaf_depth(level);
  risk = leaf_risk(lim, n, risk);
  return true;
}

// The children of the split in progress in search order.
struct SearchOrder {
  bool left_first;
  int nfirst, nsecond;
  const int* first;
  const int* second;
  explicit SearchOrder(const NodeSplits& node)
      : left_first(!right_goes_first(ChildOrder::more_first, node.nl, node.nr)),
        nfirst(left_first ? node.nl : node.nr),
        nsecond(left_first ? node.nr : node.nl),
        first(left_first ? node.left : node.right),
        second(left_first ? node.right : node.left) {}
};

}  // namespace size_limited
}  // namespace dulmet
