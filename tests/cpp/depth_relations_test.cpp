// Relations between the depth searches on random data too large for the
// brute force: the recording, all-depths and bound routines agree with the
// plain search, and every record they return is a well-formed tree of the
// returned risk.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "search/search_calls.h"
#include "search/state.h"
#include "support/brute_force_depth.h"
#include "support/problem.h"

using namespace dulmet_test;

namespace {
// The unnamed namespace keeps this type apart from the different types of the same name in other
// test sources; without it, linking them together would break the one-definition rule.
struct Case {
  DataRecipe shape;
  int maxdepth, minnodesize;
  double minh;
};

// nobs, npred, ncategorical, values, categories, ndep, classes, measure.
const std::vector<Case> kCases = {
    {{40, 3, 0, 8, 3, 1, 2, 1}, 4, 1, 0.0},
    {{30, 4, 2, 5, 4, 1, 3, 1}, 4, 3, 0.05},
    {{16, 3, 1, 6, 3, 1, 2, 1}, 6, 1, 0.0},
    {{30, 3, 1, 6, 3, 1, 0, 0}, 4, 2, 0.0},
    {{25, 2, 0, 10, 3, 2, 0, 0}, 4, 1, 0.1},
    {{30, 3, 1, 5, 3, 1, 3, 3}, 4, 2, 0.0},
    {{20, 3, 2, 4, 4, 1, 2, 3}, 5, 1, 0.2},
};

// A maxdepth of 0 stands for the case's own limit. That value is free for this use because limits
// start at 1.
Options options_for(const Case& c, int algotype, int maxdepth = 0) {
  Options o;
  o.measurecode = c.shape.measure;
  o.maxdepth = maxdepth ? maxdepth : c.maxdepth;
  o.minnodesize = c.minnodesize;
  o.minh = c.minh;
  o.algotype = algotype;
  return o;
}

// The trace prints the seed as 7 or 8, but the data come from that number plus 1000 * t. To
// rebuild a failing problem of case 2, use 2007 or 2008.
template <class Body>
void for_each_problem(Body body) {
  for (std::size_t t = 0; t < kCases.size(); ++t) {
    for (std::uint32_t seed : {7u, 8u}) {
      SCOPED_TRACE("case " + std::to_string(t) + " seed " + std::to_string(seed));
      body(kCases[t], make_data(seed + 1000 * static_cast<std::uint32_t>(t), kCases[t].shape));
    }
  }
}
}  // namespace

TEST(DepthRelations, TreeSearchRecordsATreeOfThePlainRisk) {
  for_each_problem([](const Case& c, const Data& d) {
    const Result plain = run(d, options_for(c, 0));
    const Result tree = run(d, options_for(c, 1));
    EXPECT_EQ(tree.risk, plain.risk);
    // The indices of at() start at 1: this is the fifth value of the first slot of tree 1, the
    // number read as record[4] elsewhere, where a tree keeps its risk.
    EXPECT_EQ(tree.at(1, 1, 5), plain.risk);
    // Not an equality, because the recording search may skip visits that the plain one makes.
    EXPECT_LE(tree.nn, plain.nn);
    EXPECT_LE(tree.ns, plain.ns);
    // The look-ahead selection, alone or with every other flag, is this search.
    for (int algotype : {17, 29}) {
      // 17 is 16 + 1 and 29 is 16 + 8 + 4 + 1. Bit 4, which otherwise asks for one answer per
      // limit, must change nothing once 16 is set.
      const Result lookahead = run(d, options_for(c, algotype));
      EXPECT_EQ(lookahead.trees, tree.trees) << "algotype " << algotype;
      EXPECT_EQ(lookahead.nn, tree.nn);
    }
    StateScope scope(d, options_for(c, 1));
    EXPECT_EQ(check_depth_record(d, record_of(tree), c.maxdepth, c.minnodesize), "");
  });
}

TEST(DepthRelations, AllDepthsEntriesEqualSeparateRunsAndCountAsThePlainSearch) {
  for_each_problem([](const Case& c, const Data& d) {
    const Result all = run(d, options_for(c, 4));
    // The loop below indexes risks up to maxdepth - 1, so a wrong size has to stop here. The
    // assertion leaves only this lambda; the next problem still runs.
    ASSERT_EQ(static_cast<int>(all.risks.size()), c.maxdepth);
    for (int k = 1; k <= c.maxdepth; ++k)
      EXPECT_EQ(all.risks[k - 1], run(d, options_for(c, 0, k)).risk) << "limit " << k;
    const Result plain = run(d, options_for(c, 0));
    // One all-depths run counts as many visits as a single plain run at full depth, not the sum
    // over the separate runs above.
    EXPECT_EQ(all.nn, plain.nn);
    EXPECT_EQ(all.ns, plain.ns);
    EXPECT_EQ(all.depth, plain.depth);
  });
}

TEST(DepthRelations, AllDepthsTreesHoldTheRisksAndCopyWhereALimitGainsNothing) {
  for_each_problem([](const Case& c, const Data& d) {
    const Result all = run(d, options_for(c, 4));
    const Result trees = run(d, options_for(c, 5));
    EXPECT_EQ(trees.risks, all.risks);
    // Recording trees for every limit costs no visits and saves none, unlike the single-tree
    // search, whose counts may fall below the plain ones.
    EXPECT_EQ(trees.nn, all.nn);
    EXPECT_EQ(trees.ns, all.ns);
    StateScope scope(d, options_for(c, 5));
    for (int k = 1; k <= c.maxdepth; ++k) {
      SCOPED_TRACE("limit " + std::to_string(k));
      const Record record = record_of(trees, k);
      EXPECT_EQ(record[4], trees.risks[k - 1]);
      EXPECT_EQ(check_depth_record(d, record, k, c.minnodesize, true), "");
      // Testing k > 1 first keeps the index k - 2 from going below 0. On an exact tie the whole
      // record must match that of the lower limit, not just its risk.
      if (k > 1 && trees.risks[k - 1] == trees.risks[k - 2]) {
        EXPECT_EQ(record, record_of(trees, k - 1));
      }
    }
  });
}

TEST(DepthRelations, BoundEqualsThePlainSearchAndLeavesTheCountersAlone) {
  // One generator serves all problems in turn, so adding or moving a row of kCases changes the
  // nodes drawn for the problems after it.
  std::mt19937 rng(5);
  for_each_problem([&rng](const Case& c, const Data& d) {
    StateScope scope(d, options_for(c, 0));
    for (int trial = 0; trial < 4; ++trial) {
      // A random interior node: any subset of the objects, in any order.
      std::vector<int> node = scope.root();
      std::shuffle(node.begin(), node.end(), rng);
      // At least two objects and at least one fewer than the root: 2 to 15 of the 16 objects in
      // the third case.
      node.resize(std::uniform_int_distribution<std::size_t>(2, node.size() - 1)(rng));
      const int level = std::uniform_int_distribution<int>(1, c.maxdepth - 1)(rng);
      const int n = static_cast<int>(node.size());
      // Distinct nonzero values show a reset as well as an increment, which a start at 0 would
      // not.
      dulmet::nn = 11;
      dulmet::ns = 22;
      dulmet::depth = 0;
      // Two different starting values, so that two calls that wrote nothing could not compare
      // equal.
      double bound = -1.0, risk = -2.0;
      getoptmaxdepthtreebound(&level, &n, node.data(), &bound);
      EXPECT_EQ(dulmet::nn, 11);
      EXPECT_EQ(dulmet::ns, 22);
      EXPECT_EQ(dulmet::depth,
                depth_search_visits(d, c.maxdepth - 1, c.minnodesize, level, node, true).depth);
      // The plain search comes after the counter checks because it does count, as the last
      // expectation confirms.
      optmaxdepthtree(&level, &n, node.data(), &risk);
      EXPECT_EQ(bound, risk) << "level " << level << ", " << n << " objects";
      EXPECT_GT(dulmet::nn, 11);
    }
  });
}
