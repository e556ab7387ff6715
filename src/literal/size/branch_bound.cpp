// The size-limited search with branch and bound.
#include "literal/size/budget_search.h"
#include "literal/size/literal_size.h"

namespace dulmet {
void literal::size_bb(int level, int n, const int* list, int S, double* risk) {
  Arena arena;
  *risk = size_limited::budget_search<true>(arena, level, n, list, S);
}
}  // namespace dulmet
