// The level-2 heap in the all-sizes search: stored results answer
// recurring level-2 nodes with exactly what searching them gives, keys
// that could name two nodes are never stored, and release leaves nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/search_calls.h"
#include "search/state.h"
#include "support/all_sizes_calls.h"
#include "support/problem.h"

using namespace dulmet_test;
using R = AllSizesRoutine;

namespace {
// One search problem: what the data look like, the search limits, and an offset for the
// predictors. The shift exists because the recipe has no field for where values start, and the
// tests need predictors that begin below 1.
struct Case {
  DataRecipe recipe;
  int maxdepth, maxsize, minnodesize;
  int shift;  // added to every predictor value
};

// The measure is taken from the recipe so that it matches the kind of response generated. algotype
// 4 is fixed because the set-up builds a heap for it.
Options options_for(const Case& c) {
  Options o;
  o.measurecode = c.recipe.measure;
  o.maxdepth = c.maxdepth;
  o.maxsize = c.maxsize;
  o.minnodesize = c.minnodesize;
  o.algotype = 4;
  return o;
}

// The shift is added after generation, so one seed gives the same pattern of data with and without
// it. It reaches every column, categorical ones included.
Data data_for(const Case& c, std::uint32_t seed) {
  Data d = make_data(seed, c.recipe);
  for (double& v : d.x) v += c.shift;
  return d;
}

// The body runs while the StateScope is alive, which it needs because run_all_sizes takes no data.
// A HeapScope opened in the body ends before that state does. Cases lie 50 seeds apart, so none
// share data seeds: case 2 uses 101 to 103.
template <class Body>
void for_each_problem(const std::vector<Case>& cases, Body body) {
  for (std::size_t t = 0; t < cases.size(); ++t) {
    for (std::uint32_t seed : {1u, 2u, 3u}) {
      SCOPED_TRACE("case " + std::to_string(t) + " seed " + std::to_string(seed));
      const Data d = data_for(cases[t], seed + 50 * static_cast<std::uint32_t>(t));
      StateScope scope(d, options_for(cases[t]));
      body(cases[t], d);
    }
  }
}

// nobs, npred, ncategorical, values, categories, ndep, classes, measure.
const std::vector<Case> kOrderedFromOne = {
    {{30, 3, 0, 5, 3, 1, 2, 1}, 4, 5, 1, 0},
    {{24, 2, 0, 6, 3, 1, 0, 0}, 5, 6, 1, 0},
    {{30, 3, 0, 4, 3, 1, 3, 3}, 4, 6, 2, 0},
    {{20, 4, 0, 3, 3, 2, 3, 1}, 5, 5, 1, 0},
};

// These are the first three ordered cases again, changed only in what spoils the key: the first
// has all its predictors categorical, with one more category, and the other two differ in the
// shift alone.
const std::vector<Case> kAmbiguousKeys = {
    {{30, 3, 3, 5, 4, 1, 2, 1}, 4, 5, 1, 0},   // categorical only
    {{24, 2, 0, 6, 3, 1, 0, 0}, 5, 6, 1, -3},  // values from -2
    {{30, 3, 0, 4, 3, 1, 3, 3}, 4, 6, 2, -1},  // values from 0
};
}  // namespace

TEST(Level2Heap, StoredResultsAnswerRecurringNodesExactly) {
  for_each_problem(kOrderedFromOne, [](const Case& c, const Data& d) {
    // The reference is taken before the heap exists, so no stored result can influence it.
    const AllSizesRun plain = run_all_sizes(R::all, c.maxsize);
    HeapScope heap(d, c.maxsize);
    ASSERT_EQ(dulmet::level2heap, 1);
    const AllSizesRun first = run_all_sizes(R::alltest, c.maxsize);
    EXPECT_EQ(first.risk, plain.risk);
    EXPECT_GT(first.nr, 0);
    EXPECT_LT(first.nn, plain.nn);
    EXPECT_LT(first.ns, plain.ns);
    EXPECT_EQ(first.depth, plain.depth);
    // Entries 0 to 2 must not change, because a stored result replaces only what lies below a
    // level-2 node. The savings have to come from entry 3 onwards.
    EXPECT_EQ(first.nnl[0], plain.nnl[0]);
    EXPECT_EQ(first.nnl[1], plain.nnl[1]);
    EXPECT_EQ(first.nnl[2], plain.nnl[2]);
    // A second search finds every level-2 node it would split stored.
    const AllSizesRun second = run_all_sizes(R::alltest, c.maxsize);
    EXPECT_EQ(second.risk, plain.risk);
    EXPECT_GT(second.nr, first.nr);
    // The heap outlives the first search, so the second starts with it filled and never descends
    // below level 2.
    EXPECT_EQ(second.nnl[3], 0);
  });
}

TEST(Level2Heap, KeysThatCouldNameTwoNodesAreNeverStored) {
  for_each_problem(kAmbiguousKeys, [](const Case& c, const Data& d) {
    const AllSizesRun plain = run_all_sizes(R::all, c.maxsize);
    HeapScope heap(d, c.maxsize);
    // The heap has to be built here; otherwise the zero for nr below would hold trivially.
    ASSERT_EQ(dulmet::level2heap, 1);
    // One pass cannot show everything: a result stored wrongly in the first would be picked up by
    // the second, which starts from the same heap.
    for (int pass = 1; pass <= 2; ++pass) {
      const AllSizesRun test = run_all_sizes(R::alltest, c.maxsize);
      EXPECT_EQ(test.risk, plain.risk);
      EXPECT_EQ(test.nr, 0);
      EXPECT_EQ(test.nn, plain.nn);
      EXPECT_EQ(test.ns, plain.ns);
      EXPECT_EQ(test.nnl, plain.nnl);
      EXPECT_EQ(test.depth, plain.depth);
    }
  });
}

TEST(Level2Heap, MixedPredictorsStoreOnlyOrderedPairs) {
  // Two of the four predictors are categorical, so the risks must stay exact while the ordered
  // pair still gets answers from the heap.
  const Case c{{30, 4, 2, 4, 3, 1, 2, 1}, 4, 5, 1, 0};
  for (std::uint32_t seed : {7u, 8u, 9u}) {
    const Data d = data_for(c, seed);
    StateScope scope(d, options_for(c));
    const AllSizesRun plain = run_all_sizes(R::all, c.maxsize);
    HeapScope heap(d, c.maxsize);
    const AllSizesRun test = run_all_sizes(R::alltest, c.maxsize);
    EXPECT_EQ(test.risk, plain.risk);
    EXPECT_GT(test.nr, 0);
  }
}

TEST(Level2Heap, DriverRunsTheHeapSearchAndReleasesTheHeap) {
  const Case c = kOrderedFromOne[1];
  const Data d = data_for(c, 5);
  const Result viadriver = run(d, options_for(c));
  EXPECT_GT(viadriver.nr, 0);
  // The driver has returned, so both globals must already be null without any release by the test.
  EXPECT_EQ(dulmet::pp, nullptr);
  EXPECT_EQ(dulmet::maxs, nullptr);
  StateScope scope(d, options_for(c));
  EXPECT_EQ(viadriver.risks, run_all_sizes(R::all, c.maxsize).risk);
}

TEST(Level2Heap, ReleaseLeavesNothingAfterAnyKindOfSetUp) {
  Data d = make_data(3, {12, 2, 0, 4, 3, 1, 2, 1});
  Options o;
  o.maxdepth = 4;
  o.maxsize = 6;
  StateScope scope(d, o);
  {
    SCOPED_TRACE("complete");
    HeapScope heap(d, 6);
    EXPECT_NE(dulmet::pp, nullptr);
  }
  EXPECT_EQ(dulmet::pp, nullptr);
  EXPECT_EQ(dulmet::maxs, nullptr);
  {
    SCOPED_TRACE("too large to build: cells were left without arrays");
    // The largest value sets the cell extents: with maxsize 6, cell (1, 1) would need 40000 x
    // 40000 x 3 elements.
    d.xat(1, 1) = 40000;
    HeapScope heap(d, 6);
    EXPECT_EQ(dulmet::level2heap, 0);
    // pp is set although level2heap is 0, so the release cannot go by level2heap alone.
    EXPECT_NE(dulmet::pp, nullptr);
  }
  EXPECT_EQ(dulmet::pp, nullptr);
  EXPECT_EQ(dulmet::maxs, nullptr);
  deletelevel2heap();  // releasing an absent heap is harmless
  EXPECT_EQ(dulmet::pp, nullptr);
}
