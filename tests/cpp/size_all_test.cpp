// The all-sizes size searches: optimal risks for every leaf budget against
// a listing of every tree, the recorded trees, the counters, and the
// relation with the single-size search.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "measures/measures.h"
#include "search/search_calls.h"
#include "search/state.h"
#include "support/all_sizes_calls.h"
#include "support/brute_force_all_sizes.h"
#include "support/problem.h"

using namespace dulmet_test;
using R = AllSizesRoutine;

namespace {
// Checks the searches that find the best tree for every leaf budget from 1 to S in one pass. Each
// problem couples a data recipe with search limits; for_each_problem generates the data, loads it
// into the global search state through a StateScope and runs a test body while that scope is
// alive. The bodies then compare the three routines with a brute-force listing, the single-size
// search, the driver or one another. Risks are compared for exact equality, so the routines must
// agree to the last bit and not just within a tolerance.
struct Case {
  DataRecipe recipe;
  int maxdepth, maxsize, minnodesize;
  double minh;
};

// The algotype matters only when the options go through the driver, where 4 asks for risks without
// trees; DriverReturnsTheRootSearchInItsLayouts switches it to 5 to get the trees as well.
Options options_for(const Case& c) {
  Options o;
  o.measurecode = c.recipe.measure;
  o.maxdepth = c.maxdepth;
  o.maxsize = c.maxsize;
  o.minnodesize = c.minnodesize;
  o.minh = c.minh;
  o.algotype = 4;
  return o;
}

// nobs, npred, ncategorical, values, categories, ndep, classes, measure.
const std::vector<Case> kSmallCases = {
    {{9, 2, 0, 3, 3, 1, 2, 1}, 4, 5, 1, 0.0},
    {{8, 2, 0, 4, 3, 1, 0, 0}, 4, 6, 1, 0.0},
    {{8, 2, 0, 4, 3, 1, 0, 0}, 3, 6, 1, 0.0},   // more leaves than two levels hold
    {{9, 2, 1, 3, 3, 1, 3, 3}, 4, 4, 2, 0.0},
    {{10, 2, 1, 3, 3, 1, 2, 1}, 4, 5, 3, 0.0},  // children below minnodesize
    {{9, 3, 0, 3, 3, 1, 0, 0}, 4, 4, 1, 0.1},
    {{8, 2, 0, 3, 3, 2, 2, 1}, 5, 5, 1, 0.0},
};

// These problems are checked against other searches and by properties of the records, not against
// the brute-force listing.
const std::vector<Case> kLargerCases = {
    {{40, 3, 0, 6, 3, 1, 2, 1}, 4, 6, 1, 0.0},
    {{30, 3, 1, 5, 4, 1, 3, 1}, 5, 5, 2, 0.02},
    {{30, 2, 0, 8, 3, 1, 0, 0}, 4, 7, 2, 0.0},
    {{25, 3, 1, 4, 3, 1, 3, 3}, 4, 5, 1, 0.0},
};

// The seed offset keeps the data of different cases apart: case 0 uses seeds 3, 4 and 5, case 2
// uses 203, 204 and 205. The body must do its searches before it returns, since the state scope
// ends with each iteration.
template <class Body>
void for_each_problem(const std::vector<Case>& cases, Body body) {
  for (std::size_t t = 0; t < cases.size(); ++t) {
    for (std::uint32_t seed : {3u, 4u, 5u}) {
      SCOPED_TRACE("case " + std::to_string(t) + " seed " + std::to_string(seed));
      const Data d = make_data(seed + 100 * static_cast<std::uint32_t>(t), cases[t].recipe);
      StateScope scope(d, options_for(cases[t]));
      body(cases[t], d);
    }
  }
}

// Objects are numbered from 1, so the root is the list 1 to nobs. The count comes from the global
// state, which makes a live StateScope a precondition.
double root_heterogeneity() {
  const std::vector<int> root = [] {
    std::vector<int> r(dulmet::nobs);
    std::iota(r.begin(), r.end(), 1);
    return r;
  }();
  const int n = dulmet::nobs;
  return getheterogeneity(&n, root.data());
}
}  // namespace

TEST(AllSizes, RisksAreTheBestOfEveryTreeListed) {
  for_each_problem(kSmallCases, [](const Case& c, const Data& d) {
    const std::vector<double> expected =
        brute_force_all_sizes(d, dulmet::maxlevel, c.minnodesize, c.maxsize);
    const AllSizesRun all = run_all_sizes(R::all, c.maxsize);
    EXPECT_EQ(all.risk, expected);
    EXPECT_EQ(run_all_sizes(R::tall, c.maxsize).risk, all.risk);
    // Opened only now, so that the two searches above run without a heap and alltest has to reach
    // the same risks with one.
    HeapScope heap(d, c.maxsize);
    EXPECT_EQ(run_all_sizes(R::alltest, c.maxsize).risk, all.risk);
  });
}

TEST(AllSizes, EachEntryIsTheSingleSizeOptimum) {
  for_each_problem(kLargerCases, [](const Case& c, const Data&) {
    const AllSizesRun all = run_all_sizes(R::all, c.maxsize);
    // optmaxsizetree is called directly here, so the global bound is set by hand to the risk of
    // the unsplit root before the first size is searched.
    dulmet::boundh = root_heterogeneity();
    std::vector<int> root(dulmet::nobs);
    std::iota(root.begin(), root.end(), 1);
    const int level = 0, n = dulmet::nobs;
    for (int s = 1; s <= c.maxsize; ++s) {
      double single = 0.0;
      optmaxsizetree(&level, &n, root.data(), &s, &single);
      EXPECT_EQ(single, all.risk[s - 1]) << "size " << s;
      if (s > 1) {
        // A budget of s leaves also admits every tree allowed for s - 1, so the optimum can never
        // rise with the size.
        EXPECT_LE(all.risk[s - 1], all.risk[s - 2]) << "size " << s;
      }
    }
  });
}

TEST(AllSizes, TreesAreWellFormedAndRepeatTheSmallerTreeWithoutGain) {
  for (const std::vector<Case>* cases : {&kSmallCases, &kLargerCases}) {
    for_each_problem(*cases, [](const Case& c, const Data& d) {
      const AllSizesRun t = run_all_sizes(R::tall, c.maxsize);
      for (int s = 1; s <= c.maxsize; ++s) {
        SCOPED_TRACE("size " + std::to_string(s));
        const std::vector<double> tree = t.tree(s);
        const int count = t.counts[s - 1];
        EXPECT_EQ(check_size_record(d, tree, count, s, dulmet::maxlevel, c.minnodesize), "");
        EXPECT_EQ(tree[4], t.risk[s - 1]);
        // A slot takes five values, so a record of 3 slots fills indices 0 to 14 and the rest must
        // keep the filler -1. The message turns the index back into one-based positions: index 27
        // is value 3 of slot 6.
        for (std::size_t v = 5 * static_cast<std::size_t>(count); v < tree.size(); ++v)
          ASSERT_EQ(tree[v], -1.0) << "value " << v % 5 + 1 << " of slot " << v / 5 + 1;
        // Without a strictly lower risk the extra leaf buys nothing, and the whole record of the
        // smaller size must be repeated, not another tree of equal risk.
        if (s > 1 && t.risk[s - 1] == t.risk[s - 2]) {
          EXPECT_EQ(count, t.counts[s - 2]);
          EXPECT_EQ(tree, t.tree(s - 1));
        }
      }
    });
  }
}

TEST(AllSizes, DriverReturnsTheRootSearchInItsLayouts) {
  const Case c = kLargerCases[0];
  const Data d = make_data(11, c.recipe);
  Options o = options_for(c);
  o.algotype = 5;
  const Result viadriver = run(d, o);
  o.algotype = 4;
  const Result risksonly = run(d, o);
  // The driver runs above take the data as an argument; the direct call below reads it from the
  // global state, so the scope has to be open first.
  StateScope scope(d, o);
  const AllSizesRun t = run_all_sizes(R::tall, c.maxsize);
  EXPECT_EQ(viadriver.risks, t.risk);
  EXPECT_EQ(risksonly.risks, t.risk);
  // A binary tree with S leaves has S - 1 splits, so 2S - 1 slots hold the largest one: 11 for the
  // 6 leaves of this case.
  ASSERT_EQ(viadriver.nnodes, 2 * c.maxsize - 1);
  for (int s = 1; s <= c.maxsize; ++s)
    for (int k = 1; k <= viadriver.nnodes; ++k)
      for (int v = 1; v <= 5; ++v)
        ASSERT_EQ(viadriver.at(s, k, v), t.tree(s)[5 * (k - 1) + (v - 1)])
            << "tree " << s << " slot " << k << " value " << v;
}

TEST(AllSizes, NodesPerLevelAreCountedExceptWithTrees) {
  for_each_problem(kLargerCases, [](const Case& c, const Data&) {
    const AllSizesRun all = run_all_sizes(R::all, c.maxsize);
    const AllSizesRun test = run_all_sizes(R::alltest, c.maxsize);  // no heap: searches alike
    const AllSizesRun tall = run_all_sizes(R::tall, c.maxsize);
    EXPECT_EQ(all.nnl[0], 1);
    EXPECT_EQ(std::accumulate(all.nnl.begin(), all.nnl.end(), 0), all.nn);
    EXPECT_EQ(test.nnl, all.nnl);
    // The tree-recording search leaves the per-level counts at zero, although its totals below
    // must match those of the other two.
    EXPECT_EQ(tall.nnl, std::vector<int>(all.nnl.size(), 0));
    for (const AllSizesRun* other : {&test, &tall}) {
      EXPECT_EQ(other->nn, all.nn);
      EXPECT_EQ(other->ns, all.ns);
      EXPECT_EQ(other->depth, all.depth);
      EXPECT_EQ(other->nr, 0);
    }
  });
}

TEST(AllSizes, DegenerateLimitsAndNodes) {
  Data d = make_data(21, {8, 2, 0, 3, 3, 1, 2, 1});
  Options o;
  o.maxdepth = 4;
  o.maxsize = 4;
  {
    SCOPED_TRACE("no size at all: nothing written");
    StateScope scope(d, o);
    for (int S : {0, -3}) {
      for (R routine : {R::all, R::alltest, R::tall}) {
        // The 7.0 is placed in the risk array beforehand; finding it unchanged proves that the
        // search wrote no risk. The root is still counted as a visited node.
        const AllSizesRun r = run_all_sizes(routine, S, 7.0);
        EXPECT_EQ(r.risk, std::vector<double>{7.0});
        EXPECT_EQ(r.counts, std::vector<int>{0});
        EXPECT_EQ(r.trees, std::vector<double>(5, -1.0));
        EXPECT_EQ(r.nn, 1);
        EXPECT_EQ(r.depth, 1);
      }
    }
  }
  {
    SCOPED_TRACE("one leaf: the root as a leaf");
    StateScope scope(d, o);
    const double h = root_heterogeneity();
    for (R routine : {R::all, R::alltest, R::tall}) {
      const AllSizesRun r = run_all_sizes(routine, 1);
      EXPECT_EQ(r.risk, std::vector<double>{h});
      EXPECT_EQ(r.nn, 1);
    }
    const AllSizesRun t = run_all_sizes(R::tall, 1);
    EXPECT_EQ(t.counts, std::vector<int>{1});
    // A leaf's record has zeros in its first four values and its risk in the fifth.
    EXPECT_EQ(t.tree(1), (std::vector<double>{0, 0, 0, 0, h}));
  }
  {
    SCOPED_TRACE("a root below minnodesize: the penalty for every size");
    // One more than the number of objects, so even the undivided root is too small to be an
    // admissible leaf. The options are shared by the blocks, hence the reset to 1 at the end.
    o.minnodesize = d.nobs + 1;
    StateScope scope(d, o);
    const AllSizesRun t = run_all_sizes(R::tall, 4);
    EXPECT_EQ(run_all_sizes(R::all, 4).risk, std::vector<double>(4, dulmet::kPenaltyRisk));
    EXPECT_EQ(t.risk, std::vector<double>(4, dulmet::kPenaltyRisk));
    for (int s = 1; s <= 4; ++s) EXPECT_EQ(t.tree(s)[4], dulmet::kPenaltyRisk);
    o.minnodesize = 1;
  }
  {
    SCOPED_TRACE("no candidate split: the root's risk for every size");
    // Constant predictors offer nothing to split on. This overwrites the shared data for good, so
    // the block has to stay last.
    for (double& v : d.x) v = 2.0;
    StateScope scope(d, o);
    const AllSizesRun r = run_all_sizes(R::all, 4);
    EXPECT_EQ(r.risk, std::vector<double>(4, root_heterogeneity()));
    EXPECT_EQ(r.nn, 1);
  }
}

TEST(AllSizes, TiesKeepTheLeafAndThenTheFirstSplit) {
  Options o;
  o.maxdepth = 4;
  o.maxsize = 5;
  {
    SCOPED_TRACE("one class: every split only ties the leaf");
    const Data d = make_data(31, {12, 2, 0, 4, 3, 1, 1, 1});
    StateScope scope(d, o);
    const AllSizesRun t = run_all_sizes(R::tall, 5);
    EXPECT_EQ(t.counts, std::vector<int>(5, 1));
    // Shows that splits were tried and turned down; the single-slot trees alone would also appear
    // if no split had been evaluated.
    EXPECT_GT(t.ns, 0);
  }
  {
    SCOPED_TRACE("predictor 2 repeats predictor 1: only predictor 1 is used");
    Data d = make_data(32, {20, 2, 0, 4, 3, 1, 3, 1});
    // Every split on predictor 2 now has a twin of equal risk on predictor 1, which is tried
    // earlier and must win.
    for (int obj = 1; obj <= d.nobs; ++obj) d.xat(obj, 2) = d.xat(obj, 1);
    StateScope scope(d, o);
    const AllSizesRun t = run_all_sizes(R::tall, 5);
    // Guards the loop below, which would pass trivially if no tree had a split. There, a first
    // value of 0 marks a leaf and 1 a split on predictor 1.
    EXPECT_GT(t.counts[4], 1);
    for (int s = 1; s <= 5; ++s) {
      const std::vector<double> tree = t.tree(s);
      for (int k = 1; k <= t.counts[s - 1]; ++k)
        EXPECT_LE(tree[5 * (k - 1)], 1.0) << "size " << s << " slot " << k;
    }
  }
  {
    SCOPED_TRACE("mirrored halves: three leaves split the left child, the smaller right size");
    Data d;
    d.nobs = 8;
    d.npred = 2;
    d.x = {1, 1, 1, 1, 2, 2, 2, 2, 1, 1, 2, 2, 1, 1, 2, 2};
    d.y = {1, 1, 2, 2, 2, 2, 1, 1};
    d.predtype = {0, 0};
    StateScope scope(d, o);
    const AllSizesRun t = run_all_sizes(R::tall, 5);
    // Predictor 1 halves the objects into responses 1,1,2,2 and 2,2,1,1, and predictor 2 separates
    // either half perfectly. With three leaves only one half can be split, and the other adds a
    // risk of 2 whichever it is. The tie must go to splitting the left child, so slot 2 below
    // holds a split on predictor 2 with risk 0.
    EXPECT_EQ(t.risk[2], 2.0);
    const std::vector<double> tree = t.tree(3);
    EXPECT_EQ(std::vector<double>(tree.begin(), tree.begin() + 10),
              (std::vector<double>{1, 1, 1, 4, 2, 2, 1, 1, 2, 0}));
  }
}
