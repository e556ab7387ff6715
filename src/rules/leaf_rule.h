// When a node stays a leaf, and what a leaf costs.
#pragma once

#include "measures/measures.h"
#include "rules/search_limits.h"
#include "search/state.h"

namespace dulmet {

// The node-size rules on their own, for the engines that keep the node
// size in their own context: a node of at most `min_size` objects is not
// split, and a leaf of fewer costs the penalty risk, so with `min_size` at
// most one no leaf with an object is penalised.
inline bool too_few_to_split(int min_size, int n) { return n <= min_size; }
inline bool penalised(int min_size, int n) { return n < min_size; }
inline bool no_leaf_penalised(int min_size) { return min_size <= 1; }

// Nothing to split (`total` 0), the deepest level or beyond, too few
// objects, a leaf budget of one, or homogeneous enough. The homogeneity
// test runs only when the cheap tests fail. Depth searches have no budget.
inline bool stays_leaf(const SearchLimits& lim, int total, int level, int n, double risk,
                       int budget = 2) {
  if (budget <= 1 || total == 0 || level >= lim.maxlevel || too_few_to_split(lim.minnodesize, n))
    return true;
  return veryhomogeneous(&risk, &n) != 0;
}

inline bool penalised(const SearchLimits& lim, int n) { return penalised(lim.minnodesize, n); }
inline double leaf_risk(const SearchLimits& lim, int n, double risk) {
  return penalised(lim, n) ? kPenaltyRisk : risk;
}

// A leaf at `level` means the search reached level + 1 levels.
inline void note_leaf_depth(int& reached, int level) {
  if (reached < level + 1) reached = level + 1;
}

}  // namespace dulmet
