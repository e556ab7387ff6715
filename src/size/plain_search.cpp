// The exhaustive size-limited search: the lowest risk of a tree of at most
// S leaves within the depth limit.
#include "depth/fast_depth.h"
#include "search/failure.h"
#include "search/search_calls.h"
#include "size/budget_search.h"
#include "size/fast_size.h"

extern "C" void optmaxsizetree(const int* level, const int* n, const int* list, const int* S,
                               double* risk) {
  dulmet::at_c_boundary([&] {
    if (dulmet::fast_search_usable()) return dulmet::fast_size_plain(*level, *n, list, *S, risk);
    dulmet::Arena arena;
    *risk = dulmet::size_limited::budget_search<false>(arena, *level, *n, list, *S);
  });
}
