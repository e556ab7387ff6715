// Root chunks are served only by searches that cut their root into them;
// any other chunked request is refused before an output is written, so a
// caller sharing a search out learns it from the first chunk.
#include <gtest/gtest.h>

#include <string>

#include "search/algotype.h"
#include "search/state.h"
#include "support/raw_request.h"

namespace dulmet_test {
namespace {

using dulmet::kCounterFreeBit;
// Status a refused request returns; the routing test's text for a refused plan quotes the same
// number, so a change here has to reach that string and the README too.
constexpr int kRefused = 117;

// Sets the counter-free bit itself, because chunk bits mean nothing without it. Chunks are
// numbered from zero, so chunk_of(5, 3, 2) asks type 5 for the last of three. Shifts bind tighter
// than |, which is why no parentheses are needed.
int chunk_of(int algotype, int chunks, int chunk) {
  return algotype | kCounterFreeBit | chunks << dulmet::kChunksShift | chunk << dulmet::kChunkShift;
}

// Five values per node. A tree of at most s leaves has 2s - 1 nodes, so maxsize 4 gives 7 nodes
// and 35 values; a depth limit counts node levels, so maxdepth 4 gives 15 nodes and 75 values.
int tree_values(const Options& o) {
  return o.maxsize != 0 ? 5 * (2 * o.maxsize - 1) : 5 * ((1 << o.maxdepth) - 1);
}

TEST(RootChunks, RefusedWhereTheSearchRunsWhole) {
  struct Case {
    std::string what;
    // A maxdepth of 4 means three split levels, the fewest a shared root takes, and 3 falls just
    // short of it. With bit 4 set, ntrees is the limit itself, one tree for each size or depth.
    int measure, ncategorical, maxsize, maxdepth, algotype, ntrees, status;
  } cases[] = {
      {"misclassification, three split levels", 1, 0, 0, 4, chunk_of(1, 2, 0), 1, 45},
      {"expected risk, every limit", 3, 0, 0, 4, chunk_of(5, 3, 2), 4, 45},
      {"risk alone", 1, 0, 0, 5, chunk_of(0, 2, 1), 1, 45},
      {"sums of squares", 0, 0, 0, 4, chunk_of(1, 2, 0), 1, kRefused},
      {"a categorical predictor", 1, 1, 0, 4, chunk_of(1, 2, 0), 1, kRefused},
      {"leaf limit", 1, 0, 4, 4, chunk_of(1, 2, 0), 1, kRefused},
      {"leaf limit, every size", 1, 0, 4, 4, chunk_of(5, 2, 1), 4, kRefused},
      {"sorted search", 1, 0, 0, 4, chunk_of(9, 2, 0), 1, kRefused},
      {"leaf limit, sorted search (no search runs)", 1, 0, 4, 4, chunk_of(9, 2, 0), 1, kRefused},
      {"search type 3 (no search runs)", 1, 0, 0, 4, chunk_of(3, 2, 0), 1, kRefused},
      {"two split levels", 1, 0, 0, 3, chunk_of(1, 2, 0), 1, kRefused},
      {"two split levels, every limit", 1, 0, 0, 3, chunk_of(5, 2, 0), 3, kRefused},
      {"external measure", 1 | 128, 0, 0, 4, chunk_of(1, 2, 0), 1, kRefused},
      {"one chunk of sums of squares", 0, 0, 0, 4, chunk_of(1, 1, 0), 1, kRefused},
      {"threads alone, sums of squares", 0, 0, 0, 4, 1 | kCounterFreeBit | 4 << 8, 1, 45},
      {"threads alone, two split levels", 1, 0, 0, 3, 1 | kCounterFreeBit | 4 << 8, 1, 45},
      {"chunk bits without the counter-free bit", 0, 0, 0, 4, 1 | 2 << 16, 1, 45},
  };
  for (const Case& c : cases) {
    DataRecipe recipe;
    recipe.nobs = 40;
    recipe.npred = 3;
    recipe.values = 6;
    recipe.classes = 3;
    recipe.ncategorical = c.ncategorical;
    // Drops the external-measure bit for the data alone: 1 | 128 makes data for measure 1, while
    // the options below keep 129.
    recipe.measure = c.measure & 127;
    Options options;
    options.measurecode = c.measure;
    options.maxsize = c.maxsize;
    options.maxdepth = c.maxdepth;
    options.algotype = c.algotype;
    options.ntrees = c.ntrees;
    // Reads maxsize and maxdepth, so it has to follow their assignment.
    options.ntreevalues = tree_values(options);
    RawRequest request(make_data(7, recipe), options);
    request.call();
    EXPECT_EQ(request.status, c.status) << c.what;
    EXPECT_TRUE(request.guards_intact()) << c.what;
    if (c.status == kRefused) {
      EXPECT_TRUE(request.outputs_untouched()) << c.what;
      // These pointers must be null even after earlier rows have run a search, so a served call
      // may not leave its state behind either.
      EXPECT_EQ(dulmet::mspace, nullptr) << c.what;
      EXPECT_EQ(dulmet::yr, nullptr) << c.what;
      EXPECT_EQ(dulmet::yi, nullptr) << c.what;
    } else {
      EXPECT_FALSE(request.outputs_untouched()) << c.what;
    }
  }
}

// A refusal leaves nothing behind: the same request without chunks answers.
TEST(RootChunks, TheWholeSearchAnswersAfterARefusal) {
  DataRecipe recipe;
  recipe.nobs = 30;
  recipe.measure = 0;
  Options options;
  options.measurecode = 0;
  options.maxdepth = 4;
  options.algotype = chunk_of(1, 2, 0);
  options.ntreevalues = tree_values(options);
  const Data data = make_data(3, recipe);
  RawRequest refused(data, options);
  refused.call();
  ASSERT_EQ(refused.status, kRefused);
  // Only the chunk bits go; data, measure and depth stay those of the refused request.
  options.algotype = 1 | kCounterFreeBit;
  RawRequest whole(data, options);
  whole.call();
  // Without the counter-free bit another engine answers, which gives an independent reference.
  options.algotype = 1;
  const Result counted = run(data, options);
  ASSERT_EQ(whole.status, 45);
  ASSERT_EQ(counted.status, 45);
  // Compared with exact equality, so both engines must agree to the last bit and not just within a
  // tolerance.
  EXPECT_EQ(whole.risks[0], counted.risks[0]);
  // Trees, nodes and values are all counted from one.
  for (int k = 1; k <= whole.nnodes; ++k)
    for (int v = 1; v <= 5; ++v) EXPECT_EQ(whole.block(1, k, v), counted.at(1, k, v)) << k << " " << v;
}

}  // namespace
}  // namespace dulmet_test
