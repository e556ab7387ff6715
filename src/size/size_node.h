// What the size-limited searches do at a node around their split loop: the
// node's scratch, the leaf rule and the order of the two children.
#pragma once

#include "measures/measures.h"
#include "search/counters.h"
#include "search/scratch.h"
#include "search/state.h"
#include "splits/splits.h"

namespace dulmet {
namespace size_limited {

// Predictor ranges and the two child lists of one node, taken from the
// node's frame and rewritten for every split index.
struct NodeSplits {
  int* minm;
  int* maxm;
  int* left;
  int* right;
  int nl = 0, nr = 0;
  NodeSplits(Frame& frame, int n)
      : minm(frame.take<int>(npred > 0 ? npred : 0)),
        maxm(frame.take<int>(npred > 0 ? npred : 0)),
        left(frame.take<int>(n > 0 ? n : 0)),
        right(frame.take<int>(n > 0 ? n : 0)) {}

  // Fills the ranges; returns the candidate total (0: nothing to split).
  int read_ranges(int n, const int* list) {
    getminmaxmspace(&n, list, minm, maxm);
    return candidate_total(minm, maxm, npred);
  }
  bool split(int i, int j, int n, const int* list) {
    return getvalidsplitany(&j, &i, &n, list, &nl, left, &nr, right) != 0;
  }
};

// True when the node stays a leaf; `risk` then holds its leaf risk. A node
// of exactly minnodesize objects is a leaf without the penalty. Levels past
// maxlevel count as the deepest level.
inline bool stays_leaf(int level, int n, int limit, int total, double& risk) {
  if (limit <= 1 || total == 0 || level >= maxlevel || n <= minnodesize) {
    note_leaf_depth(level);
    if (n < minnodesize) risk = kPenaltyRisk;
    return true;
  }
  if (veryhomogeneous(&risk, &n)) {
    note_leaf_depth(level);
    return true;
  }
  return false;
}

// The children of the split in progress in search order: the child with
// more objects first, with the larger budget; on equal counts the right one.
struct SearchOrder {
  bool left_first;
  int nfirst, nsecond;
  const int* first;
  const int* second;
  explicit SearchOrder(const NodeSplits& node)
      : left_first(node.nl > node.nr),
        nfirst(left_first ? node.nl : node.nr),
        nsecond(left_first ? node.nr : node.nl),
        first(left_first ? node.left : node.right),
        second(left_first ? node.right : node.left) {}
};

}  // namespace size_limited
}  // namespace dulmet
