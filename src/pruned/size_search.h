// Size-limited searches that keep no counters: the same risk and tree as
// the literal recursion, bit for bit, from a search that caches solved
// subtrees by object set and prunes what cannot win.
#pragma once

namespace dulmet {
namespace pruned {

// The single-size search with tree recording at the root (level 0) for
// leaf limit S. Returns false, having done nothing, for requests it does
// not serve (an external heterogeneity).
bool size_tree(int n, const int* list, int S, double* risk, double* tree, int* nodecount);

}  // namespace pruned
}  // namespace dulmet
