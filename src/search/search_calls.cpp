// The exported search routines. This is the one place where a search goes
// to an accelerated engine or to the literal recursion; both give the same
// outputs, counters and hook calls.
#include "search/search_calls.h"

#include <cmath>

#include "literal/depth/literal_depth.h"
#include "counter_mode/engines.h"
#include "search/failure.h"
#include "literal/size/literal_size.h"

namespace dulmet {
namespace {
// Runs exactly one of the two callables. usable() is asked afresh at each call, so the choice can
// differ from one search to the next, and each routine below has to hand both callables the same
// problem and the same output pointers.
template <class Engine, class Literal>
void search(Engine&& engine, Literal&& literal) {
  // The choice itself is made inside the boundary too, so a failure in usable() is met in the same
  // way as one in either search.
  at_c_boundary([&] {
    if (engines::usable())
      engine();
    else
      literal();
  });
}
}  // namespace
}  // namespace dulmet

using namespace dulmet;

extern "C" {
// The 0 stands where the size searches pass *S: a depth search has no leaf budget. The braces list
// the output pointers, here the risk alone.
void optmaxdepthtree(const int* level, const int* n, const int* list, double* risk) {
  search([&] { engines::run(SearchKind::depth_plain, *level, *n, list, 0, {risk}); },
         [&] { literal::depth_plain(*level, *n, list, risk); });
}

// position is read by the literal recursion only; the engine call has no place for it.
void optmaxdepthtreet(const int* level, const int* n, const int* list, double* risk, double* tree,
                      const int* position) {
  search([&] { engines::run(SearchKind::depth_tree, *level, *n, list, 0, {risk, tree}); },
         [&] { literal::depth_tree(*level, *n, list, risk, tree, *position); });
}

// Takes the arguments of optmaxdepthtree; the kind passed on is the only difference on the
// engine's side.
void optmaxdepthtreesortp(const int* level, const int* n, const int* list, double* risk) {
  search([&] { engines::run(SearchKind::depth_sorted, *level, *n, list, 0, {risk}); },
         [&] { literal::depth_sorted(*level, *n, list, risk); });
}

void optmaxdepthtreetsortp(const int* level, const int* n, const int* list, double* risk,
                           double* tree, const int* position) {
  search([&] { engines::run(SearchKind::depth_tree_sorted, *level, *n, list, 0, {risk, tree}); },
         [&] { literal::depth_tree_sorted(*level, *n, list, risk, tree, *position); });
}

// risks takes the place that a single risk has in the other depth calls and is passed through
// untouched.
void optmaxdepthtreeall(const int* level, const int* n, const int* list, double* risks) {
  search([&] { engines::run(SearchKind::depth_all, *level, *n, list, 0, {risks}); },
         [&] { literal::depth_all(*level, *n, list, risks); });
}

// As in optmaxdepthtreet, position reaches the literal recursion alone.
void optmaxdepthtreetall(const int* level, const int* n, const int* list, double* risks,
                         double* trees, const int* position) {
  search([&] { engines::run(SearchKind::depth_tree_all, *level, *n, list, 0, {risks, trees}); },
         [&] { literal::depth_tree_all(*level, *n, list, risks, trees, *position); });
}

// Returns normally in every case. When scratch runs out the value is minus
// infinity, which prunes nothing, and the failure is noted for the driver.
void getoptmaxdepthtreebound(const int* level, const int* n, const int* list, double* bound) {
  // Set before the search because an early end may come before either callable has stored a
  // result. The copy to *bound stands outside the guarded call, so it is made after such an end as
  // well.
  double value = -HUGE_VAL;
  search([&] { value = engines::bound(*level, *n, list); },
         [&] { literal::depth_bound(*level, *n, list, &value); });
  *bound = value;
}

// *S is the leaf budget, passed where the depth searches give 0.
void optmaxsizetree(const int* level, const int* n, const int* list, const int* S, double* risk) {
  search([&] { engines::run(SearchKind::size_plain, *level, *n, list, *S, {risk}); },
         [&] { literal::size_plain(*level, *n, list, *S, risk); });
}

// The output list keeps a fixed order: risk, then tree, then node count.
void optmaxsizetreet(const int* level, const int* n, const int* list, const int* S, double* risk,
                     double* tree, int* nodecount) {
  search([&] { engines::run(SearchKind::size_tree, *level, *n, list, *S, {risk, tree, nodecount}); },
         [&] { literal::size_tree(*level, *n, list, *S, risk, tree, nodecount); });
}

// Branch and bound reports the risk only, so no tree or node count is passed.
void optmaxsizetreebb(const int* level, const int* n, const int* list, const int* S,
                      double* risk) {
  search([&] { engines::run(SearchKind::size_bb, *level, *n, list, *S, {risk}); },
         [&] { literal::size_bb(*level, *n, list, *S, risk); });
}

void optmaxsizetreeall(const int* level, const int* n, const int* list, const int* S,
                       double* risks) {
  search([&] { engines::run(SearchKind::size_all, *level, *n, list, *S, {risks}); },
         [&] { literal::size_all(*level, *n, list, *S, risks); });
}

// The exported name ends in "test", but what it asks for is the heap-assisted kind, size_all_heap.
void optmaxsizetreealltest(const int* level, const int* n, const int* list, const int* S,
                           double* risks) {
  search([&] { engines::run(SearchKind::size_all_heap, *level, *n, list, *S, {risks}); },
         [&] { literal::size_all_heap(*level, *n, list, *S, risks); });
}

// The only size routine here with three arrays as outputs: each of them holds results for every
// budget, not for one tree.
void optmaxsizetreetall(const int* level, const int* n, const int* list, const int* S,
                        double* risks, double* trees, int* nodecounts) {
  search([&] { engines::run(SearchKind::size_tree_all, *level, *n, list, *S, {risks, trees, nodecounts}); },
         [&] { literal::size_tree_all(*level, *n, list, *S, risks, trees, nodecounts); });
}
}
