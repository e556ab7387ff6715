// The scratch of one node of the literal searches: predictor ranges and
// the two child lists, rewritten for every split index.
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
      : minm(frame.take<int>(npred > 0 ? npred : 0)),
        maxm(frame.take<int>(npred > 0 ? npred : 0)),
        left(frame.take<int>(n > 0 ? n : 0)),
        right(frame.take<int>(n > 0 ? n : 0)) {}

  // Fills the ranges; returns the candidate total (0: nothing to split).
  int read_ranges(int n, const int* list) {
    getminmaxmspace(&n, list, minm, maxm);
    return candidate_total(minm, maxm, npred);
  }
};

}  // namespace dulmet
