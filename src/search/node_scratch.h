// The scratch of one node of the literal searches: predictor ranges and
// the two child lists, rewritten for every split index.
#pragma once

#include "rules/poll_rule.h"
#include "rules/search_limits.h"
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

  int nl = 0, nr = 0;  // objects of the children of the split in progress

  // Fills the ranges; returns the candidate total (0: nothing to split).
  int read_ranges(int n, const int* list) {
    getminmaxmspace(&n, list, minm, maxm);
    return candidate_total(minm, maxm, npred);
  }

  // Calls split(i, j) for each valid split in order, its children in left
  // and right, after the hooks of every split index, rejected ones
  // included; false when the hooks stopped the search.
  template <class Split>
  bool for_each_split(const SearchLimits& lim, int level, int n, const int* list, Split&& split,
                      PollReach reach = PollReach::shallow) {
    for (int i = 1; i <= npred; ++i)
      for (int j = minm[i - 1]; j < maxm[i - 1]; ++j) {
        if (interrupted_at(lim, level, i, j, reach)) return false;
        if (getvalidsplitany(&j, &i, &n, list, &nl, left, &nr, right)) split(i, j);
      }
    return true;
  }
};

}  // namespace dulmet
