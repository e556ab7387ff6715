// The hooks of requests with algotype bit 64: progress at the root, polls
// whose yes ends the search with an admissible tree, zero counters.
#include <gtest/gtest.h>

#include <string>

#include "search/algotype.h"
#include "support/problem.h"
#include "support/recording_hooks.h"

namespace dulmet_test {
namespace {

using dulmet::kCounterFreeBit;

Result run_free(const Data& d, Options o, long interrupt_after) {
  o.algotype |= kCounterFreeBit;
  recorder().reset();
  recorder().interrupt_after = interrupt_after;
  return run(d, o);
}

TEST(CounterFreeHooks, ProgressAtTheRootAndCountersAtPresets) {
  const Data d = make_data(5, {60, 3, 0, 12, 3, 1, 3, 1});
  Options o;
  o.maxdepth = 4;
  o.algotype = 1;
  const Result r = run_free(d, o, -1);
  EXPECT_EQ(r.status, 45);
  int progress = 0;
  for (const Poll& p : recorder().polls) progress += p.kind == Poll::progress;
  EXPECT_GT(progress, 0);
  EXPECT_GT(recorder().interrupt_polls, 0);
  EXPECT_EQ(recorder().reports, 1);
  EXPECT_EQ(recorder().nn, 0);
  EXPECT_EQ(recorder().ns, 0);
  EXPECT_EQ(recorder().depth, 0);
  for (int level : recorder().nnl) EXPECT_EQ(level, 0);
}

// A host that says stop from the first poll on still gets a tree: one that
// costs what its record says, and no less than the optimum. Ordered data
// (misclassification and sums of squares), and data whose unordered
// predictor stops a subset walk (both measures).
TEST(CounterFreeHooks, InterruptionEndsWithAnAdmissibleTree) {
  const struct {
    const char* name;
    Data data;
    int maxdepth, measure;
  } sets[] = {{"ordered", make_data(8, {80, 4, 0, 20, 3, 1, 3, 1}), 5, 1},
              {"ordered squares", make_data(8, {80, 4, 0, 20, 3, 1, 3, 0}), 5, 0},
              {"factor", make_data(8, {80, 3, 1, 20, 10, 1, 3, 1}), 4, 1},
              {"factor squares", make_data(8, {80, 3, 1, 20, 10, 1, 3, 0}), 4, 0}};
  for (const auto& set : sets)
  for (int algotype : {0, 1, 4, 5}) {
    const Data& d = set.data;
    Options o;
    o.measurecode = set.measure;
    o.maxdepth = set.maxdepth;
    o.algotype = algotype;
    const Result full = run_free(d, o, -1);
    const Result cut = run_free(d, o, 0);
    const std::string what = std::string(set.name) + " algotype " + std::to_string(algotype);
    EXPECT_EQ(cut.status, 45) << what;
    ASSERT_EQ(cut.risks.size(), full.risks.size()) << what;
    for (std::size_t k = 0; k < cut.risks.size(); ++k)
      EXPECT_GE(cut.risks[k], full.risks[k]) << what << " limit " << k + 1;
    EXPECT_GT(cut.risks.back(), full.risks.back()) << what << ": the stop was not heard";
    if (algotype & 1) {
      for (int t = 1; t <= cut.ntrees; ++t)
        EXPECT_EQ(cut.at(t, 1, 5), cut.risks[t - 1]) << what << " tree " << t;
    }
  }
}

}  // namespace
}  // namespace dulmet_test
