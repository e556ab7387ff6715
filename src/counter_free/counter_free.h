// Requests with algotype bit 64 ("counters not needed"): the facts about
// the current driver call that route them, the engines that serve them,
// and the counters they leave as preset.
#pragma once
#include "search/dispatch.h"
#include "search/routing.h"

namespace dulmet {

// What plan_search() reads of the current driver call; data are examined
// only for requests with the counter-free bit whose engine they decide.
RouteFacts route_facts(SearchKind kind, int algotype);

// Where one driver call puts its answer.
struct SearchOutputs {
  int n;  // the root's objects
  const int* rootlist;
  int maxsize;
  double* risks;
  double* treebuf;
  int* nodecounts;
};

// Runs `kind` on the current driver call with the counter-free engine of
// `plan`; false, with every output the caller's to rewrite, when the plan
// names no such engine or the engine hands the request back.
bool run_counter_free(const Plan& plan, SearchKind kind, const SearchOutputs& out);

// Puts nn, ns, nst, nr, depth and nnl back to the driver's presets.
void restore_counter_presets(int maxdepth);

}  // namespace dulmet
