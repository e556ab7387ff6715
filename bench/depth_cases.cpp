// The depth searches: misclassification on the binarised files at maximum
// depth 4 (anneal also at 5), and regression and expected risk on the
// generated data at maximum depth 4.
#include "bench_cases.h"

namespace dulmet_bench {

namespace {
const Search kPlain = {"optmaxdepthtree", 0, false, false};
const Search kTree = {"optmaxdepthtreet", 1, true, false};
}  // namespace

void register_depth_cases() {
  for (const char* file :
       {"anneal.txt", "vehicle.txt", "german-credit.txt", "yeast.txt", "kr-vs-kp.txt"})
    if (const BenchData* d = binary_or_skip(file))
      for (const Search& s : {kPlain, kTree}) add_case({s, d, 1, 4});

  // After depth 4, whose literal runs give the estimate for depth 5.
  if (const BenchData* anneal = binary_or_skip("anneal.txt"))
    for (const Search& s : {kPlain, kTree}) add_case({s, anneal, 1, 5});

  const BenchData& generated = generated_data();
  for (int measurecode : {0, 3})
    for (const Search& s : {kPlain, kTree}) add_case({s, &generated, measurecode, 4});
}

}  // namespace dulmet_bench
