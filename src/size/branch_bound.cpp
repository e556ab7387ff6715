// The size-limited search with branch and bound.
#include "depth/fast_depth.h"
#include "search/failure.h"
#include "search/search_calls.h"
#include "size/budget_search.h"
#include "size/fast_size.h"

// Either way one double is written: the least risk found within *S leaves.
extern "C" void optmaxsizetreebb(const int* level, const int* n, const int* list, const int* S,
                                 double* risk) {
  dulmet::at_c_boundary([&] {
    // This return leaves only the lambda. The fast search stores *risk itself, whereas
    // budget_search returns the value.
    if (dulmet::fast_search_usable()) return dulmet::fast_size_bb(*level, *n, list, *S, risk);
    dulmet::Arena arena;
    *risk = dulmet::size_limited::budget_search<true>(arena, *level, *n, list, *S);
  });
}
