// When a node stays a leaf, and what a leaf costs.
#pragma once

#include "measures/measures.h"
#include "rules/search_limits.h"
#include "search/state.h"

namespace dulmet {

// Nothing to split (`total` 0), the deepest level or beyond, too few
// objects, a leaf budget of one, or homogeneous enough. The homogeneity
// test runs only when the cheap tests fail. Depth searches have no budget.
inline bool stays_leaf(const SearchLimits& lim, int total, int level, int n, double risk,
                       int budget = 2) {
  if (budget <= 1 || total == 0 || level >= lim.maxlevel || n <= lim.minnodesize) return true;
  return veryhomogeneous(&risk, &n) != 0;
}

// A leaf with fewer than minnodesize objects costs the penalty risk.
inline bool penalised(const SearchLimits& lim, int n) { return n < lim.minnodesize; }
inline double leaf_risk(const SearchLimits& lim, int n, double risk) {
  return penalised(lim, n) ? kPenaltyRisk : risk;
}

// A leaf at `level` means the search reached level + 1 levels.
inline void note_leaf_depth(int& reached, int level) {
  if (reached < level + 1) reached = level + 1;
}

}  // namespace dulmet
