// Direct calls of the all-sizes searches on the root node, inside a
// StateScope, with the counters each call leaves behind.
#pragma once
#include <vector>

#include "support/problem.h"

namespace dulmet_test {

enum class AllSizesRoutine { all, alltest, tall };

struct AllSizesRun {
  std::vector<double> risk;    // S entries
  std::vector<double> trees;   // tall: S x 5 x (2S - 1), size fastest
  std::vector<int> counts;     // tall: node count per size
  int nn = 0, ns = 0, nr = 0, depth = 0;
  std::vector<int> nnl;
  int S = 0;
  // Slots of the tree for size s, five values each.
  std::vector<double> tree(int s) const;
};

// Resets the counters, runs the routine on the root with limit S and
// collects the results. The tree buffer starts empty (-1), as the driver
// leaves it; risks start at `preset`.
AllSizesRun run_all_sizes(AllSizesRoutine routine, int S, double preset = 0.0);

// Builds the level-2 heap for `data` as the driver would and releases it
// on destruction.
class HeapScope {
 public:
  HeapScope(const Data& data, int maxsize, int algotype = 4);
  ~HeapScope();
  HeapScope(const HeapScope&) = delete;
  HeapScope& operator=(const HeapScope&) = delete;
};

}  // namespace dulmet_test
