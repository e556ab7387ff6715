// The scratch of one node of the literal depth searches: predictor ranges
// and the two child lists, rewritten for every split index.
#pragma once

#include "search/scratch.h"
#include "search/state.h"
#include "splits/splits.h"

namespace dulmet {

struct NodeScratch {
  int* minm;
  int* maxm;
  int* left;
  int* right;
  NodeScratch(Frame& frame, int n)
      : minm(frame.take<int>(npred)),
        maxm(frame.take<int>(npred)),
        left(frame.take<int>(n)),
        right(frame.take<int>(n)) {}
};

// Fills the ranges and returns the candidate total of the node.
inline int read_ranges(NodeScratch& node, int n, const int* list) {
  getminmaxmspace(&n, list, node.minm, node.maxm);
  return candidate_total(node.minm, node.maxm, npred);
}

}  // namespace dulmet
