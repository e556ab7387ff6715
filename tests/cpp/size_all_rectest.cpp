// Progress and interruption polls of the all-sizes searches.
#include <gtest/gtest.h>

#include <vector>

#include "search/state.h"
#include "splits/splits.h"
#include "support/all_sizes_calls.h"
#include "support/problem.h"
#include "support/recording_hooks.h"

using namespace dulmet_test;
using R = AllSizesRoutine;

namespace {
// Runs the three all-sizes searches on one small data set and compares the polls they record with
// a list built separately from the root's split ranges, then checks what an early stop returns.
// The recorder is shared by the runs, so it is reset before each checked search. The list needs a
// live StateScope, because it reads the loaded problem's sizes.
const Data kData = make_data(9, {20, 3, 1, 4, 3, 1, 2, 1});

Options with_depth(int maxdepth) {
  Options o;
  o.maxdepth = maxdepth;
  o.maxsize = 5;
  return o;
}

// Every split index of the root, in the order the searches try them.
std::vector<Poll> root_candidates() {
  std::vector<int> minm(dulmet::npred), maxm(dulmet::npred), root(dulmet::nobs);
  for (int o = 0; o < dulmet::nobs; ++o) root[o] = o + 1;
  const int n = dulmet::nobs;
  getminmaxmspace(&n, root.data(), minm.data(), maxm.data());
  std::vector<Poll> polls;
  // The upper limit is exclusive: limits 2 and 5 give indices 2, 3 and 4, hence six polls, a
  // progress report and then an interruption check for each index.
  for (int i = 1; i <= dulmet::npred; ++i)
    for (int j = minm[i - 1]; j < maxm[i - 1]; ++j) {
      polls.push_back({Poll::progress, i, j});
      polls.push_back({Poll::interrupt, 0, 0});
    }
  return polls;
}

bool same(const std::vector<Poll>& a, const std::vector<Poll>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t t = 0; t < a.size(); ++t)
    if (a[t].kind != b[t].kind || a[t].i != b[t].i || a[t].j != b[t].j) return false;
  return true;
}
}  // namespace

TEST(AllSizesPolls, ProgressAtTheRootAndInterruptionUpToMaxilevel) {
  for (R routine : {R::all, R::alltest, R::tall}) {
    SCOPED_TRACE(static_cast<int>(routine));
    {
      StateScope scope(kData, with_depth(4));  // maxilevel 0: the root alone polls
      recorder().reset();
      run_all_sizes(routine, 5);
      EXPECT_TRUE(same(recorder().polls, root_candidates()));
    }
    {
      StateScope scope(kData, with_depth(5));  // maxilevel 1: the root's children poll too
      recorder().reset();
      run_all_sizes(routine, 5);
      std::vector<Poll> progress;
      long interrupts = 0;
      for (const Poll& p : recorder().polls) {
        if (p.kind == Poll::progress) progress.push_back(p);
        interrupts += p.kind == Poll::interrupt;
      }
      std::vector<Poll> expected;
      for (const Poll& p : root_candidates())
        if (p.kind == Poll::progress) expected.push_back(p);
      EXPECT_TRUE(same(progress, expected));
      // The root makes one interruption check per progress report, so a larger count shows that
      // its children checked too.
      EXPECT_GT(interrupts, static_cast<long>(expected.size()));
    }
  }
}

TEST(AllSizesPolls, AnInterruptionAtTheFirstPollReturnsTheRootAsItStands) {
  StateScope scope(kData, with_depth(4));
  const double h = run_all_sizes(R::all, 1).risk[0];
  for (R routine : {R::all, R::alltest, R::tall}) {
    recorder().reset();
    recorder().interrupt_after = 0;
    const AllSizesRun r = run_all_sizes(routine, 5);
    EXPECT_EQ(r.risk, std::vector<double>(5, h));
    EXPECT_EQ(r.nn, 1);
    EXPECT_EQ(r.ns, 0);
    // One progress report and one interruption check, both for the first candidate; a third poll
    // would mean the search went on after the stop request.
    EXPECT_EQ(recorder().polls.size(), 2u);
  }
  // The recorder outlives this test, and a stop request left in it would cut short later searches.
  recorder().reset();
}
