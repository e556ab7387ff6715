// Data with one unordered predictor (an R factor) of many categories.
// "before": the same request in counter mode as measured on the R front
// end before the counter-free engine served factors (the machine loaded).
#include "mode_cases.h"

namespace dulmet_bench {

std::vector<ModeCase> factor_mode_cases() {
  using S = Source;
  return {
      // One split level: the subsets of the factor, each child a leaf.
      {S::factor, "200x24+0/c3", 1, 0, 1, 1, {"8.2", "-", "-", "-"}},
      {S::factor, "200x31+0/c3", 1, 0, 1, 1, {"over 120", "-", "-", "-"}},
      {S::factor, "200x31+0/c3", 1, 0, 3, 1, {}},
      {S::factor, "400x31+4/c3", 1, 0, 1, 1, {}},
      {S::factor, "400x31+4/c2", 1, 0, 1, 1, {}},
      // Two split levels: subsets of subsets.
      {S::factor, "300x12+0/c3", 2, 0, 1, 1, {"3.5", "-", "-", "-"}},
      {S::factor, "300x14+0/c3", 2, 0, 1, 1, {"108", "-", "-", "-"}},
      {S::factor, "1000x12+4/c3", 2, 0, 1, 1, {"9.6", "-", "-", "-"}},
      {S::factor, "5000x12+4/c3", 2, 0, 1, 1, {}},
      {S::factor, "5000x12+4/c3", 2, 0, 3, 1, {}},
      {S::factor, "5000x4+8/c2", 2, 0, 1, 1, {}},
      {S::factor, "200x5+4/c8", 2, 0, 1, 1, {}},
      {S::factor, "200x31+0/c3", 2, 0, 1, 1, {}},
      {S::factor, "400x31+4/c3", 2, 0, 1, 1, {}},
      {S::factor, "300x16+2/c2", 2, 0, 1, 1, {}},
      {S::factor, "300x16+2/c3", 2, 0, 1, 1, {}},
      {S::factor, "200x24+2/c2", 2, 0, 1, 1, {}},
      {S::factor, "200x24+2/c3", 2, 0, 1, 1, {}},
      {S::factor, "200x24+2/c3", 2, 0, 3, 1, {}},
      {S::factor, "200x16+2/c3", 2, 0, 3, 1, {}},
      // Three split levels, every depth limit.
      {S::factor, "300x8+2/c3", 3, 0, 1, 5, {}},
      {S::factor, "300x12+2/c3", 3, 0, 1, 1, {}},
      {S::factor, "1000x12+4/c3", 3, 0, 1, 1, {}},
      {S::factor, "5000x12+4/c3", 3, 0, 1, 1, {}},
      // No signal: every root subset's children cost about the same.
      {S::factor, "300x12+2/c3/noise", 3, 0, 1, 1, {}},
      {S::factor, "1000x12+4/c3/noise", 3, 0, 1, 1, {}},
      {S::factor, "5000x12+4/c3/noise", 3, 0, 1, 1, {"223 (R)", "-", "-", "-"}},
      // Sums of squares, the class code plus noise as the response;
      // "before": counter mode on the R front end (an 8-level factor and 2
      // numeric predictors, 1000 rows).
      {S::factor, "1000x8+2/c3", 2, 0, 0, 1, {"4.5", "-", "-", "-"}},
      {S::factor, "1000x8+2/c3", 3, 0, 0, 1, {"over 270", "-", "-", "-"}},
      {S::factor, "200x16+0/c3", 1, 0, 0, 1, {}},
      {S::factor, "200x24+0/c3", 1, 0, 0, 1, {}},
      {S::factor, "200x31+0/c3", 1, 0, 0, 1, {}},
      {S::factor, "400x31+4/c3", 1, 0, 0, 1, {}},
      {S::factor, "300x12+0/c3", 2, 0, 0, 1, {}},
      {S::factor, "1000x12+4/c3/noise", 3, 0, 0, 1, {}},
      {S::factor, "5000x12+4/c3/noise", 3, 0, 0, 1, {}},
  };
}

}  // namespace dulmet_bench
