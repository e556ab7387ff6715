// The depth-tree bound.
#include "literal/depth/bound.h"

#include "literal/depth/literal_depth.h"
#include "literal/depth/risk_search.h"

namespace dulmet {

double depth_tree_bound(Arena& arena, int level, int n, const int* list) {
  return best_depth_risk<true>(arena, level, n, list);
}

// Brings its own arena, shared by the whole recursion, for callers that hold none;
// depth_tree_bound serves those that already have one.
void literal::depth_bound(int level, int n, const int* list, double* bound) {
  Arena arena;
  *bound = depth_tree_bound(arena, level, n, list);
}

}  // namespace dulmet
