// Accelerated depth searches: the same outputs, counters and hook calls
// as the literal recursion, sooner. Used by the exported routines when an
// acceleration is switched on and node risks come from the built-in
// measures.
#pragma once

namespace dulmet {
bool fast_search_usable();

void fast_depth_plain(int level, int n, const int* list, double* risk);
void fast_depth_tree(int level, int n, const int* list, double* risk, double* tree);
void fast_depth_all(int level, int n, const int* list, double* risks);
void fast_depth_tree_all(int level, int n, const int* list, double* risks, double* trees);
void fast_depth_bound(int level, int n, const int* list, double* bound);

// A bound engine that lives for a whole size search, so that its cache
// serves every bound the search asks for.
class DepthBoundSolver {
 public:
  DepthBoundSolver();
  ~DepthBoundSolver();
  DepthBoundSolver(const DepthBoundSolver&) = delete;
  DepthBoundSolver& operator=(const DepthBoundSolver&) = delete;
  double bound(int level, int n, const int* list);

 private:
  struct Impl;
  Impl* impl_;
};
}  // namespace dulmet
