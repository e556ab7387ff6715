// The accelerated engines: the same outputs, counters and hook calls as
// the literal searches, sooner. The exported search routines run them when
// an acceleration is switched on and node risks come from the built-in
// measures.
#pragma once

namespace dulmet {
namespace engines {
bool usable();

void depth_plain(int level, int n, const int* list, double* risk);
void depth_tree(int level, int n, const int* list, double* risk, double* tree);
void depth_all(int level, int n, const int* list, double* risks);
void depth_tree_all(int level, int n, const int* list, double* risks, double* trees);
void depth_bound(int level, int n, const int* list, double* bound);

void depth_sorted(int level, int n, const int* list, double* risk);
void depth_tree_sorted(int level, int n, const int* list, double* risk, double* tree);

void size_plain(int level, int n, const int* list, int S, double* risk);
void size_tree(int level, int n, const int* list, int S, double* risk, double* tree,
               int* nodecount);
void size_bb(int level, int n, const int* list, int S, double* risk);
void size_all(int level, int n, const int* list, int S, double* risks);
void size_all_heap(int level, int n, const int* list, int S, double* risks);
void size_tree_all(int level, int n, const int* list, int S, double* risks, double* trees,
                   int* nodecounts);
}  // namespace engines
}  // namespace dulmet
