// A chunked request is refused unless a depth search divides its root, so
// it never builds the level-2 heap a risk-only all-sizes search would use.
#include <gtest/gtest.h>

#include "support/problem.h"
#include "support/recording_hooks.h"

namespace dulmet_test {
namespace {

TEST(RootChunksHeap, ChunkedAllSizesRequestBuildsNoHeap) {
  DataRecipe recipe;
  recipe.nobs = 30;
  recipe.npred = 3;
  const Data data = make_data(5, recipe);
  struct Case {
    int algotype, status, heap_reports;
  } cases[] = {
      {4 | 64, 45, 1},                    // the heap is built for the search
      {4 | 64 | 2 << 16 | 1 << 23, 117, 0},  // refused: no heap
  };
  for (const Case& c : cases) {
    Options options;
    options.maxsize = 5;
    options.maxdepth = 4;
    options.algotype = c.algotype;
    recorder().reset();
    EXPECT_EQ(run(data, options).status, c.status) << c.algotype;
    EXPECT_EQ(recorder().heap_reports, c.heap_reports) << c.algotype;
  }
}

}  // namespace
}  // namespace dulmet_test
