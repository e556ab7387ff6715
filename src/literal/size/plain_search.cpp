// The exhaustive size-limited search: the lowest risk of a tree of at most
// S leaves within the depth limit.
#include "literal/size/budget_search.h"
#include "literal/size/literal_size.h"

namespace dulmet {
void literal::size_plain(int level, int n, const int* list, int S, double* risk) {
  Arena arena;
  *risk = size_limited::budget_search<false>(arena, level, n, list, S);
}
}  // namespace dulmet
