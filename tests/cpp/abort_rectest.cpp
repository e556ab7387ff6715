// The in-search abort: when the host asks for a stop, every search ends
// the call with status 122, its risks back at the presets and nothing
// else written; the next call runs as if nothing had happened.
#include <gtest/gtest.h>

#include <vector>

#include "search/test_seams.h"
#include "support/problem.h"
#include "support/raw_request.h"
#include "support/recording_hooks.h"

using namespace dulmet_test;

namespace {
struct SearchCase {
  const char* name;
  int maxsize, maxdepth, algotype;
};

// Every search the driver dispatches, on data that take thousands of ticks.
const SearchCase kSearches[] = {
    {"depth plain", 0, 4, 0},     {"depth tree", 0, 4, 1},      {"depth sorted", 0, 4, 8},
    {"depth tree sorted", 0, 4, 9}, {"depth all", 0, 4, 4},     {"depth tree all", 0, 4, 5},
    {"size plain", 4, 4, 0},      {"size tree", 4, 4, 1},       {"size bb", 4, 4, 2},
    {"size all with heap", 4, 4, 4}, {"size tree all", 4, 4, 5}};

Data busy_data(int measure) {
  DataRecipe recipe;
  recipe.nobs = 30;
  recipe.npred = 3;
  recipe.ncategorical = 1;
  recipe.values = 8;
  recipe.categories = 5;
  recipe.classes = 3;
  recipe.measure = measure;
  return make_data(12, recipe);
}

Options options_for(const SearchCase& c, int measure) {
  Options o;
  o.measurecode = measure;
  o.maxsize = c.maxsize;
  o.maxdepth = c.maxdepth;
  o.algotype = c.algotype;
  const bool size = c.maxsize > 0, all = (c.algotype & 4) != 0;
  o.ntrees = all ? (size ? c.maxsize : c.maxdepth) : 1;
  o.ntreevalues = 5 * (size ? 2 * c.maxsize - 1 : (1 << c.maxdepth) - 1);
  return o;
}
}  // namespace

TEST(SearchAbort, EverySearchStopsWithPresetOutputsAndTheNextCallIsWhole) {
  for (const dulmet::Accelerations& acc : {dulmet::Accelerations{}, dulmet::literal_only()}) {
    dulmet::AccelerationScope scope(acc);
    for (int measure : {0, 1, 3}) {
      const Data data = busy_data(measure);
      for (const SearchCase& c : kSearches) {
        const std::string info = std::string(c.name) + ", measure " + std::to_string(measure) +
                                 (acc.any() ? ", accelerated" : ", literal");
        recorder().reset();
        RawRequest whole(data, options_for(c, measure));
        whole.call();
        ASSERT_EQ(whole.status, 45) << info;
        ASSERT_GT(recorder().abort_queries, 1) << info << ": too little work to test a stop";
        const std::vector<Poll> polls = recorder().polls;

        // A stop asked at the second query.
        recorder().reset();
        recorder().abort_after = 1;
        RawRequest stopped(data, options_for(c, measure));
        stopped.call();
        EXPECT_EQ(stopped.status, 122) << info;
        EXPECT_TRUE(stopped.guards_intact()) << info;
        for (int t = 0; t < stopped.ntrees; ++t) EXPECT_EQ(stopped.risks[t], 0.0) << info;
        EXPECT_EQ(stopped.risk, RawRequest::kSentinel) << info;
        for (double v : stopped.tree) EXPECT_EQ(v, RawRequest::kSentinel) << info;
        for (double v : stopped.trees) EXPECT_EQ(v, RawRequest::kSentinel) << info;
        EXPECT_EQ(recorder().abort_queries, 2) << info << ": the stop was not taken at once";

        // No stop asked: the same outputs and polls as before.
        recorder().reset();
        RawRequest again(data, options_for(c, measure));
        again.call();
        EXPECT_EQ(again.status, 45) << info;
        EXPECT_EQ(again.risks, whole.risks) << info;
        EXPECT_EQ(again.trees, whole.trees) << info;
        EXPECT_EQ(recorder().polls.size(), polls.size()) << info;
      }
    }
  }
  recorder().reset();
}
