// The hooks of the depth searches, through recording hooks: progress at
// the root, interruption polls down to maxilevel, the order in which the
// children are searched, and what an interruption returns.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "search/search_calls.h"
#include "support/brute_force_depth.h"
#include "support/problem.h"
#include "support/recording_hooks.h"

using namespace dulmet_test;

namespace {
// Predictor 1 halves the objects into two children of four; predictor 2
// gives the left half one split index and the right half three. Maximum
// depth 5 makes the level-1 nodes poll and the level-2 nodes not.
Data halves() {
  Data d;
  d.nobs = 8;
  d.npred = 2;
  d.x = {1, 1, 1, 1, 2, 2, 2, 2,   // predictor 1
         1, 1, 2, 2, 1, 2, 3, 4};  // predictor 2
  d.predtype = {0, 0};
  d.y = {1, 1, 2, 2, 1, 2, 1, 2};
  return d;
}

Options halves_options(int algotype) {
  Options o;
  o.maxdepth = 5;
  o.algotype = algotype;
  return o;
}

// The polls of the root's first split index, of the child searched first
// (three or one) and of the other child, then the root's next index.
std::vector<Poll::Kind> kinds(const std::vector<Poll>& polls) {
  std::vector<Poll::Kind> k;
  for (const Poll& p : polls) k.push_back(p.kind);
  return k;
}
const std::vector<Poll::Kind> kHalvesPolls = {Poll::progress,  Poll::interrupt, Poll::interrupt,
                                              Poll::interrupt, Poll::interrupt, Poll::interrupt,
                                              Poll::progress,  Poll::interrupt};
}  // namespace

// The interruption comes at the first poll of the child searched second:
// that child keeps its leaf risk 2, the first one its optimum 0. Searched
// right first, the root gets 0 + 2; searched left first, the right child
// would be cut short after its optimum was found and the root would get 0.
TEST(DepthHooks, EqualChildrenAreSearchedRightFirstExceptByTheAllDepthsSearch) {
  const Data d = halves();
  struct Row {
    int algotype;
    std::vector<double> risks;
  } rows[] = {
      {0, {2}},
      {1, {2}},
      // Left first: the left child's entries (2, 0, 0, 0) and the right
      // child's, cut short after two split indices, (2, 1, 0, 0).
      {4, {4, 4, 1, 0, 0}},
      {5, {4, 4, 1, 0, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("algotype " + std::to_string(row.algotype));
    recorder().reset();
    recorder().interrupt_after = 4;
    const Result r = run(d, halves_options(row.algotype));
    EXPECT_EQ(row.algotype >= 4 ? r.risks : std::vector<double>{r.risk}, row.risks);
    EXPECT_EQ(kinds(recorder().polls), kHalvesPolls);
    EXPECT_EQ(recorder().polls[0].i, 1);
    EXPECT_EQ(recorder().polls[6].i, 2);
    EXPECT_EQ(recorder().polls[6].j, 1);
  }

  recorder().reset();
  recorder().interrupt_after = 4;
  StateScope scope(d, halves_options(0));
  const std::vector<int> root = scope.root();
  const int level = 0, n = d.nobs;
  double bound = -1.0;
  getoptmaxdepthtreebound(&level, &n, root.data(), &bound);
  EXPECT_EQ(bound, 2.0);
  EXPECT_EQ(kinds(recorder().polls), kHalvesPolls);
}

TEST(DepthHooks, ProgressAtTheRootForEveryIndexAndNoPollsBelowMaxilevel) {
  Data d = make_data(21, {12, 3, 1, 4, 4, 1, 2, 1});
  d.xat(1, 1) = 1;
  d.xat(2, 1) = 9;  // indices 1..8 of predictor 1, most of them rejected
  d.xat(1, 3) = 4;  // four categories: indices 1..7
  int low = d.xat(1, 2), high = low;
  for (int o = 2; o <= d.nobs; ++o) {
    low = std::min<int>(low, d.xat(o, 2));
    high = std::max<int>(high, d.xat(o, 2));
  }
  const long root_indices = 8 + (high - low) + 7;
  for (int algotype : {0, 1, 4, 5}) {
    recorder().reset();
    Options o;
    o.maxdepth = 4;  // maxilevel 0: the root alone polls
    o.algotype = algotype;
    run(d, o);
    long progress = 0, polls = 0;
    for (std::size_t t = 0; t < recorder().polls.size(); ++t) {
      const Poll& p = recorder().polls[t];
      if (p.kind == Poll::progress) {
        ++progress;
        ASSERT_LT(t + 1, recorder().polls.size());
        EXPECT_EQ(recorder().polls[t + 1].kind, Poll::interrupt);
      } else {
        ++polls;
      }
    }
    // One progress report and one poll per root split index, rejected ones too.
    EXPECT_EQ(progress, root_indices) << "algotype " << algotype;
    EXPECT_EQ(polls, root_indices) << "algotype " << algotype;
  }
}

TEST(DepthHooks, AnInterruptedSearchReturnsAnAdmissibleTreeNoBetterThanTheOptimum) {
  struct Case {
    DataRecipe shape;
    int maxdepth;
  } cases[] = {{{24, 3, 1, 5, 3, 1, 3, 1}, 5}, {{18, 3, 0, 6, 3, 1, 0, 0}, 6},
               {{20, 2, 1, 5, 3, 1, 2, 3}, 5}};
  for (const Case& c : cases) {
    const Data d = make_data(31, c.shape);
    Options o;
    o.measurecode = c.shape.measure;
    o.maxdepth = c.maxdepth;
    recorder().reset();
    o.algotype = 4;
    const std::vector<double> optimum = run(d, o).risks;
    for (long after : {0L, 1L, 3L, 10L, 40L, 200L}) {
      SCOPED_TRACE("measure " + std::to_string(c.shape.measure) + ", interrupted from poll " +
                   std::to_string(after));
      for (int algotype : {0, 1, 4, 5}) {
        recorder().reset();
        recorder().interrupt_after = after;
        o.algotype = algotype;
        const Result r = run(d, o);
        EXPECT_EQ(r.status, 45);
        const bool every_limit = algotype & 4;
        for (int k = every_limit ? 1 : c.maxdepth; k <= c.maxdepth; ++k)
          EXPECT_GE(r.risks[every_limit ? k - 1 : 0], optimum[k - 1]) << "limit " << k;
        if (!(algotype & 1)) continue;
        StateScope scope(d, o);
        for (int t = 1; t <= r.ntrees; ++t) {
          const int levels = every_limit ? t : c.maxdepth;
          const Record record = record_of(r, t);
          EXPECT_EQ(record[4], r.risks[t - 1]);
          EXPECT_EQ(check_depth_record(d, record, levels, 1, every_limit), "");
        }
      }
    }
  }
}
