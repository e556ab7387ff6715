// Size-limited searches that keep no counters: the same risk and tree as
// the literal recursion, bit for bit, from a search that caches solved
// subtrees by object set and prunes what cannot win.
#pragma once

namespace dulmet {
namespace counter_free {

// The single-size search with tree recording at the root (level 0) for
// leaf limit S. Returns false, having done nothing, for requests it does
// not serve (an external heterogeneity).
bool size_tree(int n, const int* list, int S, double* risk, double* tree, int* nodecount);

// The all-sizes search with tree recording at the root for sizes 1..S;
// false, having done nothing, as size_tree.
bool size_tree_all(int n, const int* list, int S, double* risks, double* trees, int* counts);

// The risk-only searches, served by the tree searches above with a
// scratch tree: their risks are summed and compared alike. Single size
// (risk) and every size 1..S (risks); false, having done nothing, for
// requests they do not serve, budgets beyond the row count among them.
bool size_risk(int n, const int* list, int S, double* risk);
bool size_risks_all(int n, const int* list, int S, double* risks);

// Every leaf risk of the current request is a non-negative number, so the
// risk of a subtree is the least risk of its admissible trees.
bool size_risks_non_negative();

}  // namespace counter_free
}  // namespace dulmet
