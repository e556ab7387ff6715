// The accelerated engines: the same outputs, counters and hook calls as
// the literal searches, sooner. The exported search routines run them when
// an acceleration is switched on and node risks come from the built-in
// measures.
#pragma once

#include "search/dispatch.h"

namespace dulmet {

// Where a node's results go: its risk(s), record(s) and node count(s).
struct NodeOut {
  double* risks;
  double* trees = nullptr;
  int* counts = nullptr;
};

namespace engines {
bool usable();

// Runs search `kind` from the node given; `S` is the leaf budget of the
// size searches.
void run(SearchKind kind, int level, int n, const int* list, int S, NodeOut out);
// The depth-tree bound of the node.
double bound(int level, int n, const int* list);

// The engines of each family, behind run().
void run_depth(SearchKind kind, int level, int n, const int* list, NodeOut out);
void run_sorted(SearchKind kind, int level, int n, const int* list, NodeOut out);
void run_size(SearchKind kind, int level, int n, const int* list, int S, NodeOut out);
}  // namespace engines
}  // namespace dulmet
