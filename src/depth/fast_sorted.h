// Accelerated sorted-scan depth searches: the same outputs, counters and
// hook calls as the literal sorted recursion, sooner.
#pragma once

namespace dulmet {
void fast_depth_sorted(int level, int n, const int* list, double* risk);
void fast_depth_tree_sorted(int level, int n, const int* list, double* risk, double* tree);
}  // namespace dulmet
