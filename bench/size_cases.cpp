// The size searches (plain, branch and bound, all sizes at once without
// and with tree records) at maximum size 6 and maximum depth 4 on three
// binarised files. The level-2 heap stores results only for predictors
// whose values are all at least 1, so the all-sizes search also runs on
// the same files coded 1 and 2: without and with a heap that serves.
#include <memory>
#include <vector>

#include "bench_cases.h"

namespace dulmet_bench {

namespace {
// The driver runs the all-sizes search with the level-2 heap when it can
// afford the heap; the case keeps one name for both.
const Search kSizeSearches[] = {
    {"optmaxsizetree", 0, false, false},
    {"optmaxsizetreebb", 2, false, false},
    {"optmaxsizetreeall", 4, false, true},
    {"optmaxsizetreetall", 5, true, true},
};
const Search kAllSizes = kSizeSearches[2];

// The data with every predictor value raised by one; kept for the run.
const BenchData* coded_from_one(const BenchData& d) {
  static std::vector<std::unique_ptr<BenchData>> kept;
  auto shifted = std::make_unique<BenchData>(d);
  shifted->name += "+1";
  for (double& v : shifted->x) v += 1.0;
  kept.push_back(std::move(shifted));
  return kept.back().get();
}
}  // namespace

void register_size_cases() {
  for (const char* file : {"tic-tac-toe.txt", "primary-tumor.txt", "anneal.txt"})
    if (const BenchData* d = binary_or_skip(file))
      for (const Search& s : kSizeSearches) add_case({s, d, 1, 4, 6});
  for (const char* file : {"tic-tac-toe.txt", "primary-tumor.txt", "anneal.txt"})
    if (const BenchData* d = binary_or_skip(file)) add_case({kAllSizes, coded_from_one(*d), 1, 4, 6});
}

}  // namespace dulmet_bench
