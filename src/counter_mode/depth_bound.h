// A depth-tree bound engine that lives for a whole size search, sharing
// its context, so that its cache serves every bound the search asks for.
#pragma once
#include <memory>

#include "counter_mode/search_context.h"
#include "search/seams.h"

namespace dulmet {
class DepthBoundSolver {
 public:
  DepthBoundSolver(SearchContext& context, const Accelerations& a);
  ~DepthBoundSolver();
  DepthBoundSolver(const DepthBoundSolver&) = delete;
  DepthBoundSolver& operator=(const DepthBoundSolver&) = delete;
  double bound(int level, int n, const int* list);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
}  // namespace dulmet
