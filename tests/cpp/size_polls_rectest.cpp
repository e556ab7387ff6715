// Progress reports and interruption polls of the size-limited searches,
// and what an interrupted search returns.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "measures/measures.h"
#include "search/state.h"
#include "support/brute_force_size.h"
#include "support/problem.h"
#include "support/recording_hooks.h"

using namespace dulmet_test;

namespace {
constexpr int kPlain = 0, kTree = 1, kBound = 2;

Data poll_data() {
  DataRecipe recipe;
  recipe.nobs = 12;
  recipe.npred = 3;
  recipe.ncategorical = 1;
  recipe.values = 5;
  return make_data(23, recipe);
}

// Split indices the root tries: an ordered predictor its value range, a
// categorical one 2^(ncat - 1) - 1 groupings.
std::vector<std::pair<int, int>> root_candidates(const Data& d) {
  std::vector<std::pair<int, int>> out;
  for (int i = 1; i <= d.npred; ++i) {
    int lo = 1 << 30, hi = -(1 << 30);
    for (int o = 1; o <= d.nobs; ++o) {
      lo = std::min(lo, static_cast<int>(d.x[(i - 1) * d.nobs + o - 1]));
      hi = std::max(hi, static_cast<int>(d.x[(i - 1) * d.nobs + o - 1]));
    }
    if (d.predtype[i - 1] == 1) {
      lo = 1;
      hi = 1 << (hi - 1);
    }
    for (int j = lo; j < hi; ++j) out.push_back({i, j});
  }
  return out;
}

Options request(int algotype, int maxsize, int maxdepth) {
  Options o;
  o.algotype = algotype;
  o.maxsize = maxsize;
  o.maxdepth = maxdepth;
  return o;
}
}  // namespace

// Progress at the root before each split index it tries, each followed by
// the interruption poll; the plain search polls nowhere else, the others
// at every level up to maxilevel (0 for maxdepth 4, 1 for maxdepth 5).
TEST(SizePolls, ProgressAtTheRootInterruptionUpToMaxilevel) {
  const Data d = poll_data();
  const auto candidates = root_candidates(d);
  struct Case {
    int algotype, maxdepth;
    bool deeper_polls;
  } cases[] = {{kPlain, 4, false}, {kPlain, 5, false}, {kTree, 4, false},
               {kTree, 5, true},   {kBound, 4, false}, {kBound, 5, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("algotype " + std::to_string(c.algotype) + " maxdepth " +
                 std::to_string(c.maxdepth));
    recorder().reset();
    run(d, request(c.algotype, 5, c.maxdepth));
    const auto& polls = recorder().polls;
    std::vector<std::pair<int, int>> progress;
    size_t interrupts = 0;
    for (size_t t = 0; t < polls.size(); ++t) {
      if (polls[t].kind == Poll::interrupt) {
        ++interrupts;
        continue;
      }
      progress.push_back({polls[t].i, polls[t].j});
      ASSERT_LT(t + 1, polls.size());
      EXPECT_EQ(polls[t + 1].kind, Poll::interrupt);
    }
    EXPECT_EQ(progress, candidates);
    if (c.deeper_polls)
      EXPECT_GT(interrupts, progress.size());
    else
      EXPECT_EQ(interrupts, progress.size());
  }
}

// Interrupted after any number of polls, every search still completes the
// request: the risk is boundh while the root has accepted nothing, else the
// risk of a real tree, never below the optimum; the recorded tree is a
// valid tree of at most S leaves, of that risk once the root accepted one.
TEST(SizePolls, InterruptedSearchReturnsAnAdmissibleResult) {
  const Data d = poll_data();
  const int maxsize = 4, maxdepth = 5;
  const double optimum = run(d, request(kPlain, maxsize, maxdepth)).risk;
  double root_risk = 0.0;
  {
    StateScope scope(d, request(kPlain, maxsize, maxdepth));
    const std::vector<int> root = scope.root();
    const int n = d.nobs;
    root_risk = getheterogeneity(&n, root.data());
  }
  for (int algotype : {kPlain, kTree, kBound}) {
    int interrupted_early = 0, interrupted_late = 0;
    for (long after : {0L, 1L, 2L, 5L, 9L, 20L, 60L, 200L, 1000L}) {
      SCOPED_TRACE("algotype " + std::to_string(algotype) + " after " + std::to_string(after));
      recorder().reset();
      recorder().interrupt_after = after;
      const Result r = run(d, request(algotype, maxsize, maxdepth));
      EXPECT_EQ(r.status, 45);
      const bool reported = recorder().interrupt_polls > after;
      if (!reported) {
        EXPECT_EQ(r.risk, optimum);
        continue;
      }
      if (r.risk == 1e300) {
        ++interrupted_early;
      } else {
        ++interrupted_late;
        EXPECT_GE(r.risk, optimum);
      }
      if (algotype != kTree) continue;
      StateScope scope(d, request(kTree, maxsize, maxdepth));
      // An interrupted node keeps the slots it has not reached.
      const RecordReplay replay = replay_size_record(
          [&r](int k, int v) { return r.at(1, k, v); }, 2 * maxsize - 1, false);
      EXPECT_EQ(replay.fault, "");
      EXPECT_LE(replay.leaves, maxsize);
      EXPECT_EQ(r.at(1, 1, 5), r.risk == 1e300 ? root_risk : r.risk);
    }
    EXPECT_GT(interrupted_early, 0);
    EXPECT_GT(interrupted_late, 0);
  }
}
