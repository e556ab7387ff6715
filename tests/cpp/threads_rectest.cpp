// The hooks of counter-free requests with threads: called on the calling
// thread only, progress at the root, and an interruption heard by every
// worker, ending with an admissible tree.
#include <gtest/gtest.h>

#include <string>

#include "search/algotype.h"
#include "support/problem.h"
#include "support/recording_hooks.h"

namespace dulmet_test {
namespace {

Result run_threads(const Data& d, Options o, int threads, long interrupt_after) {
  o.algotype |= dulmet::kCounterFreeBit | threads << dulmet::kThreadsShift;
  recorder().reset();
  recorder().interrupt_after = interrupt_after;
  return run(d, o);
}

TEST(ThreadsHooks, CalledOnTheCallingThreadOnly) {
  for (int measure : {1, 0}) {  // misclassification, sums of squares
    for (int values : {2, 15}) {
      const Data d = make_data(5, {120, 6, 0, values, 3, 1, 3, measure});
      Options o;
      o.measurecode = measure;
      o.maxdepth = 5;
      o.algotype = 1;
      const Result r = run_threads(d, o, 8, -1);
      EXPECT_EQ(r.status, 45);
      int progress = 0;
      for (const Poll& p : recorder().polls) progress += p.kind == Poll::progress;
      EXPECT_GT(progress, 0) << values << " measure " << measure;
      EXPECT_EQ(recorder().foreign_calls, 0) << values << " measure " << measure;
      EXPECT_EQ(recorder().nn, 0);
    }
  }
}

// A stop from poll k on: the tree costs what its record says, no less than
// the optimum, and the stop is heard.
TEST(ThreadsHooks, InterruptionEndsWithAnAdmissibleTree) {
  for (int measure : {1, 0}) {
    for (int algotype : {0, 1, 5}) {
      // Sums of squares search far longer: fewer objects and values.
      const Data d = measure ? make_data(8, {150, 6, 0, 20, 3, 1, 3, 1})
                             : make_data(8, {40, 4, 0, 12, 3, 1, 3, 0});
      for (long after : {0L, 3L}) {
        Options o;
        o.measurecode = measure;
        o.maxdepth = 5;
        o.algotype = algotype;
        const Result full = run_threads(d, o, 1, -1);
        const Result cut = run_threads(d, o, 4, after);
        const std::string what = "measure " + std::to_string(measure) + " algotype " +
                                 std::to_string(algotype) + " after " + std::to_string(after);
        EXPECT_EQ(cut.status, 45) << what;
        EXPECT_EQ(recorder().foreign_calls, 0) << what;
        ASSERT_EQ(cut.risks.size(), full.risks.size()) << what;
        for (std::size_t k = 0; k < cut.risks.size(); ++k)
          EXPECT_GE(cut.risks[k], full.risks[k]) << what << " limit " << k + 1;
        EXPECT_GT(cut.risks.back(), full.risks.back()) << what << ": the stop was not heard";
        if (algotype & 1)
          for (int t = 1; t <= cut.ntrees; ++t)
            EXPECT_EQ(cut.at(t, 1, 5), cut.risks[t - 1]) << what << " tree " << t;
      }
    }
  }
}

}  // namespace
}  // namespace dulmet_test
