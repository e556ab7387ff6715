// Pieces shared by the all-sizes searches: the node's split ranges and its
// leaf outcomes.
#pragma once
#include "measures/measures.h"
#include "rules/leaf_rule.h"
#include "search/counters.h"
#include "search/scratch.h"
#include "search/state.h"
#include "splits/splits.h"

namespace dulmet {

// Split-index ranges of a node: minm(i) <= j < maxm(i), from the frame.
struct NodeRanges {
  int* minm;
  int* maxm;
  int total;  // 0: no candidate split at all
};

inline NodeRanges node_ranges(Frame& frame, int n, const int* list) {
  NodeRanges r{frame.take<int>(npred), frame.take<int>(npred), 0};
  getminmaxmspace(&n, list, r.minm, r.maxm);
  r.total = candidate_total(r.minm, r.maxm, npred);
  return r;
}

enum class LeafOutcome { split, leaf, penalised_leaf };

// Decides whether a node of leaf risk h stays a leaf, noting the depth
// reached when it does. A node below minnodesize is penalised.
inline LeafOutcome leaf_outcome(int level, int n, int S, int total, double h) {
  const SearchLimits lim = current_limits();
  if (!stays_leaf(lim, total, level, n, h, S)) return LeafOutcome::split;
  note_leaf_depth(level);
  return penalised(lim, n) ? LeafOutcome::penalised_leaf : LeafOutcome::leaf;
}

}  // namespace dulmet
