// The exhaustive depth-limited search.
#include "literal/depth/literal_depth.h"
#include "literal/depth/risk_search.h"

namespace dulmet {
void literal::depth_plain(int level, int n, const int* list, double* risk) {
  Arena arena;
  *risk = best_depth_risk<false>(arena, level, n, list);
}
}  // namespace dulmet
