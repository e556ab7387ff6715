// The depth searches: every one of them on the generated data at maximum
// depth 3 and on anneal at 3 and 4; misclassification on the other
// binarised files at maximum depth 4 (anneal also at 5); regression and
// expected risk on the generated data at maximum depth 4.
#include "bench_cases.h"

namespace dulmet_bench {

namespace {
const Search kPlain = {"optmaxdepthtree", 0, false, false};
const Search kTree = {"optmaxdepthtreet", 1, true, false};
const Search kEveryDepth[] = {{"optmaxdepthtreeall", 4, false, true},
                              {"optmaxdepthtreetall", 5, true, true},
                              {"optmaxdepthtreesortp", 8, false, false},
                              {"optmaxdepthtreetsortp", 9, true, false}};
}  // namespace

void register_depth_cases() {
  const BenchData& generated = generated_data();
  const BenchData* anneal = binary_or_skip("anneal.txt");
  for (int maxdepth : {3, 4})
    for (const Search& s : kEveryDepth) {
      if (maxdepth == 3) add_case({s, &generated, 1, 3});
      if (anneal) add_case({s, anneal, 1, maxdepth});
    }

  for (const char* file :
       {"anneal.txt", "vehicle.txt", "german-credit.txt", "yeast.txt", "kr-vs-kp.txt"})
    if (const BenchData* d = binary_or_skip(file))
      for (const Search& s : {kPlain, kTree}) add_case({s, d, 1, 4});

  // After depth 4, whose literal runs give the estimate for depth 5.
  if (anneal)
    for (const Search& s : {kPlain, kTree}) add_case({s, anneal, 1, 5});

  for (int measurecode : {0, 3})
    for (const Search& s : {kPlain, kTree}) add_case({s, &generated, measurecode, 4});
}

}  // namespace dulmet_bench
