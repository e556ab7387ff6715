// The literal size-limited searches: the reference recursions, reading
// the search state as they go.
#pragma once

namespace dulmet {
namespace literal {
void size_plain(int level, int n, const int* list, int S, double* risk);
void size_tree(int level, int n, const int* list, int S, double* risk, double* tree,
               int* nodecount);
void size_bb(int level, int n, const int* list, int S, double* risk);
void size_all(int level, int n, const int* list, int S, double* risks);
void size_all_heap(int level, int n, const int* list, int S, double* risks);
void size_tree_all(int level, int n, const int* list, int S, double* risks, double* trees,
                   int* nodecounts);
}  // namespace literal
}  // namespace dulmet
