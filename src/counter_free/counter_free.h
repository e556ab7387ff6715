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
bool run_counter_free(const Plan& plan, SearchKind kind, int algotype, const SearchOutputs& out);

// True when `algotype` asks, with the counter-free bit, for the fewest
// leaves among the optimal trees of a search that does not serve it (not a
// depth tree search of misclassification on ordered predictors, or values
// that would not stay exact): the driver refuses it before any output.
bool refuses_fewest_leaves(SearchKind kind, int algotype);

// Puts nn, ns, nst, nr, depth and nnl back to the driver's presets.
void restore_counter_presets(int maxdepth);

}  // namespace dulmet
