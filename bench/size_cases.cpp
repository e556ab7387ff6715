// The size searches (plain, branch and bound, all sizes at once without
// and with tree records) at
// maximum size 6 and maximum depth 4 on three binarised files.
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
}  // namespace

void register_size_cases() {
  for (const char* file : {"tic-tac-toe.txt", "primary-tumor.txt", "anneal.txt"})
    if (const BenchData* d = binary_or_skip(file))
      for (const Search& s : kSizeSearches) add_case({s, d, 1, 4, 6});
}

}  // namespace dulmet_bench
