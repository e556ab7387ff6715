// Accelerated size-limited searches: the same outputs, counters and hook
// calls as the literal recursion, sooner.
#pragma once

namespace dulmet {
void fast_size_plain(int level, int n, const int* list, int S, double* risk);
void fast_size_tree(int level, int n, const int* list, int S, double* risk, double* tree,
                    int* nodecount);
void fast_size_bb(int level, int n, const int* list, int S, double* risk);
void fast_size_all(int level, int n, const int* list, int S, double* risks);
void fast_size_all_heap(int level, int n, const int* list, int S, double* risks);
void fast_size_tree_all(int level, int n, const int* list, int S, double* risks, double* trees,
                        int* nodecounts);
}  // namespace dulmet
