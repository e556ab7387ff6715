// The size-limited tree searches under algotype bit 64 with a host that
// asks them to stop: the answer is still a tree of at most S leaves whose
// risk is that of a real tree, the progress reports come from the root,
// and a host that never stops them gets the full answer.
#include <gtest/gtest.h>

#include <string>

#include "search/algotype.h"
#include "support/brute_force_size.h"
#include "support/problem.h"
#include "support/recording_hooks.h"

namespace dulmet_test {
namespace {

// Large enough that a search outlasts a few clock-paced polls.
Data slow_data() {
  DataRecipe r;
  r.nobs = 300;
  r.npred = 10;
  r.values = 4;
  r.classes = 3;
  return make_data(7, r);
}

Options request(int algotype) {
  Options o;
  o.algotype = algotype | dulmet::kCounterFreeBit;
  o.maxdepth = 4;
  o.maxsize = 7;
  return o;
}

TEST(CounterFreeSizePolls, InterruptedSearchReturnsAnAdmissibleTree) {
  const Data d = slow_data();
  for (const int algotype : {1, 5}) {
    recorder().reset();
    const Result full = run(d, request(algotype));
    int progress = 0;
    for (const Poll& p : recorder().polls)
      if (p.kind == Poll::progress) {
        ++progress;
        EXPECT_GE(p.i, 1);
        EXPECT_LE(p.i, d.npred);
      }
    EXPECT_GT(progress, 0) << "no progress at the root";
    EXPECT_GT(recorder().interrupt_polls, 1) << "the search outran every poll";
    const int trees = algotype == 5 ? 7 : 1;
    for (const long after : {0L, 1L, 3L}) {
      SCOPED_TRACE("algotype " + std::to_string(algotype) + " after " + std::to_string(after));
      recorder().reset();
      recorder().interrupt_after = after;
      const Result r = run(d, request(algotype));
      EXPECT_EQ(r.status, 45);
      StateScope scope(d, request(algotype));  // the replay reads the data from the search state
      for (int t = 1; t <= trees; ++t) {
        const int leaves = algotype == 5 ? t : 7;
        const RecordReplay replay =
            replay_size_record([&r, t](int k, int v) { return r.at(t, k, v); }, 2 * 7 - 1, false);
        EXPECT_EQ(replay.fault, "") << "tree " << t;
        EXPECT_LE(replay.leaves, leaves) << "tree " << t;
        // Never better than the optimum for its limit.
        if (r.risks[t - 1] != 1e300) {
          EXPECT_GE(r.risks[t - 1], full.risks[t - 1]) << "tree " << t;
        }
      }
    }
  }
}

}  // namespace
}  // namespace dulmet_test
