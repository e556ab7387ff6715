// Sums of squares (measure 0) on ordered predictors: uniform data with a
// real response at 1000 and 5000 objects, and the binarised sets with the
// class as the response. dp-a is the published solver's regression task on
// the same file (its CPU seconds of search, the same optimum), measured on
// the shared machine beside this library; "before" is counter mode as the
// issue that asked for this search measured it.
#include "mode_cases.h"

namespace dulmet_bench {

std::vector<ModeCase> with_squares_cases(std::vector<ModeCase> cases) {
  using S = Source;
  const ModeCase squares[] = {
      {S::regression, "1000x10", 2, 0, 0, 1, {"over 300", "-", "-", "-"}},
      {S::regression, "1000x10", 3, 0, 0, 1, {}},
      {S::regression, "5000x10", 3, 0, 0, 1, {}},
      {S::regression, "5000x10", 2, 0, 0, 5, {}},
      {S::binary, "anneal.txt", 3, 0, 0, 1, {"-", "0.009", "-", "-"}},
      {S::binary, "anneal.txt", 4, 0, 0, 1, {"-", "0.082", "-", "-"}},
      {S::binary, "vehicle.txt", 3, 0, 0, 1, {"-", "0.078", "-", "-"}},
      {S::binary, "vehicle.txt", 4, 0, 0, 1, {"-", "2.10", "-", "-"}},
      {S::binary, "german-credit.txt", 3, 0, 0, 1, {"-", "0.027", "-", "-"}},
      {S::binary, "german-credit.txt", 4, 0, 0, 1, {"-", "1.31", "-", "-"}},
      {S::binary, "mushroom.txt", 3, 0, 0, 1, {"-", "0.107", "-", "-"}},
      {S::binary, "mushroom.txt", 4, 0, 0, 1, {"-", "0.63", "-", "-"}},
      {S::binary, "segment.txt", 3, 0, 0, 1, {"-", "0.078", "-", "-"}},
      // Leaf-limited at 4 levels (5 and 7 split nodes), dp-a with the same
      // node limit: the tree, the risk alone, every limit at once.
      {S::binary, "anneal.txt", 4, 6, 0, 1, {"-", "0.225", "-", "-"}},
      {S::binary, "anneal.txt", 4, 8, 0, 1, {"-", "0.213", "-", "-"}},
      {S::binary, "vehicle.txt", 4, 6, 0, 1, {"-", "4.57", "-", "-"}},
      {S::binary, "german-credit.txt", 4, 6, 0, 1, {"-", "2.40", "-", "-"}},
      {S::binary, "german-credit.txt", 4, 8, 0, 1, {"-", "2.81", "-", "-"}},
      {S::binary, "anneal.txt", 4, 6, 0, 0, {}},
      {S::binary, "anneal.txt", 4, 6, 0, 5, {}},
      {S::binary, "anneal.txt", 4, 6, 0, 4, {}},
  };
  cases.insert(cases.end(), std::begin(squares), std::end(squares));
  return cases;
}

}  // namespace dulmet_bench
