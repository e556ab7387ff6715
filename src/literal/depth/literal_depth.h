// The literal depth-limited searches: the reference recursions, reading
// the search state as they go. `position` is the node's number in the
// whole tree, which no result depends on.
#pragma once

namespace dulmet {
namespace literal {
void depth_plain(int level, int n, const int* list, double* risk);
void depth_tree(int level, int n, const int* list, double* risk, double* tree, int position);
void depth_sorted(int level, int n, const int* list, double* risk);
void depth_tree_sorted(int level, int n, const int* list, double* risk, double* tree,
                       int position);
void depth_all(int level, int n, const int* list, double* risks);
void depth_tree_all(int level, int n, const int* list, double* risks, double* trees,
                    int position);
void depth_bound(int level, int n, const int* list, double* bound);
}  // namespace literal
}  // namespace dulmet
