// The depth searches against a brute force that lists every admissible
// tree of tiny random data sets. Leaf risks come from the same measure on
// the same object order, so every comparison is exact, for every measure.
#include <gtest/gtest.h>

#include <vector>

#include "search/search_calls.h"
#include "search/state.h"
#include "support/brute_force_depth.h"
#include "support/problem.h"

using namespace dulmet_test;

namespace {
// A random-data recipe with the limits that options_for copies into the search options. The rows
// of kCases fill it by position, so a member added anywhere but at the end shifts the values of
// every row.
struct Case {
  DataRecipe shape;
  int maxdepth, minnodesize;
  double minh;
};

// nobs, npred, ncategorical, values, categories, ndep, classes, measure.
const std::vector<Case> kCases = {
    {{6, 2, 0, 4, 3, 1, 2, 1}, 3, 1, 0.0},
    {{8, 3, 0, 5, 3, 1, 3, 1}, 4, 1, 0.0},
    {{7, 2, 1, 4, 4, 1, 2, 1}, 3, 2, 0.0},
    {{8, 3, 2, 3, 3, 1, 3, 1}, 3, 1, 0.2},
    {{5, 2, 1, 3, 3, 1, 2, 1}, 4, 3, 0.0},
    {{7, 2, 0, 4, 3, 1, 0, 0}, 3, 1, 0.0},
    {{8, 3, 1, 4, 3, 1, 0, 0}, 4, 2, 0.05},
    {{6, 2, 2, 3, 4, 2, 0, 0}, 3, 1, 0.0},
    {{7, 2, 0, 4, 3, 1, 3, 3}, 3, 1, 0.0},
    {{8, 3, 1, 3, 3, 1, 2, 3}, 4, 2, 0.3},
    {{6, 2, 1, 4, 3, 2, 2, 3}, 3, 1, 0.0},
};
// Eleven cases times four seeds give 44 problems per test, and the brute force runs again for each
// of them, so a higher number or larger shapes cost time in every test here.
const int kSeedsPerCase = 4;

// Only algotype tells the searches of one case apart, so their results can be compared with one
// brute-force answer.
Options options_for(const Case& c, int algotype) {
  Options o;
  o.measurecode = c.shape.measure;
  o.maxdepth = c.maxdepth;
  o.minnodesize = c.minnodesize;
  o.minh = c.minh;
  o.algotype = algotype;
  return o;
}

struct Expected {
  std::vector<double> risk_by_depth;  // entry k - 1: maximum depth k
  VisitCounts visits;                 // of the plain search at full depth
  VisitCounts skipping_visits;        // of the recording search at full depth
};

// The helpers take the deepest level, counted from 0 at the root, and not the maximum depth. With
// maxdepth 3 the loop passes 0, 1 and 2, and the last entry is the answer of a search at full
// depth.
Expected brute_force(const Data& d, const Case& c) {
  StateScope scope(d, options_for(c, 0));
  Expected e;
  for (int k = 1; k <= c.maxdepth; ++k)
    e.risk_by_depth.push_back(brute_force_depth_risk(d, k - 1, c.minnodesize, 0, scope.root()));
  e.visits = depth_search_visits(d, c.maxdepth - 1, c.minnodesize, 0, scope.root());
  // The last argument selects the smaller visit count that the recording search is held to;
  // without it the helper counts for the plain search.
  e.skipping_visits = depth_search_visits(d, c.maxdepth - 1, c.minnodesize, 0, scope.root(), true);
  return e;
}

// Seeds are 100 * t + s + 1, so case 2 uses 201 to 204, and no two cases share a seed while
// kSeedsPerCase stays at 100 or less.
template <class Body>
void for_each_problem(Body body) {
  for (std::size_t t = 0; t < kCases.size(); ++t) {
    for (int s = 0; s < kSeedsPerCase; ++s) {
      const Case& c = kCases[t];
      const std::uint32_t seed = static_cast<std::uint32_t>(100 * t + s + 1);
      SCOPED_TRACE("case " + std::to_string(t) + " seed " + std::to_string(seed));
      const Data d = make_data(seed, c.shape);
      // The brute force has returned, and its StateScope has ended, before the body starts a
      // search of its own.
      body(c, d, brute_force(d, c));
    }
  }
}
}  // namespace

TEST(DepthOptimality, PlainSearchFindsTheLowestRiskAndCountsEveryVisit) {
  for_each_problem([](const Case& c, const Data& d, const Expected& e) {
    const Result r = run(d, options_for(c, 0));
    EXPECT_EQ(r.risk, e.risk_by_depth.back());
    EXPECT_EQ(r.nn, e.visits.nn);
    EXPECT_EQ(r.ns, e.visits.ns);
    EXPECT_EQ(r.depth, e.visits.depth);
  });
}

TEST(DepthOptimality, TreeSearchRecordsAnOptimalAdmissibleTree) {
  for_each_problem([](const Case& c, const Data& d, const Expected& e) {
    const Result r = run(d, options_for(c, 1));
    EXPECT_EQ(r.risk, e.risk_by_depth.back());
    EXPECT_EQ(r.nn, e.skipping_visits.nn);
    EXPECT_EQ(r.ns, e.skipping_visits.ns);
    EXPECT_EQ(r.depth, e.skipping_visits.depth);
    // Opened after the run, so the record check works on state set up for it and not on what the
    // run left behind.
    StateScope scope(d, options_for(c, 1));
    EXPECT_EQ(check_depth_record(d, record_of(r), c.maxdepth, c.minnodesize), "");
  });
}

TEST(DepthOptimality, AllDepthsSearchesAnswerEveryLimit) {
  for_each_problem([](const Case& c, const Data& d, const Expected& e) {
    const Result plain = run(d, options_for(c, 4));
    // Comparing whole vectors also checks that there is exactly one risk per limit, in the order
    // of the limits.
    EXPECT_EQ(plain.risks, e.risk_by_depth);
    EXPECT_EQ(plain.nn, e.visits.nn);
    EXPECT_EQ(plain.ns, e.visits.ns);
    EXPECT_EQ(plain.depth, e.visits.depth);

    const Result trees = run(d, options_for(c, 5));
    EXPECT_EQ(trees.risks, e.risk_by_depth);
    StateScope scope(d, options_for(c, 5));
    for (int k = 1; k <= c.maxdepth; ++k) {
      SCOPED_TRACE("limit " + std::to_string(k));
      // Tree k answers maximum depth k, so it is checked against k levels and not against the
      // case's full depth.
      EXPECT_EQ(check_depth_record(d, record_of(trees, k), k, c.minnodesize, true), "");
    }
  });
}

TEST(DepthOptimality, BoundEqualsTheBruteForceAtInnerNodes) {
  for_each_problem([](const Case& c, const Data& d, const Expected&) {
    StateScope scope(d, options_for(c, 0));
    // Any object list is a node the bound must answer for; take every other object.
    for (int level = 1; level < c.maxdepth; ++level) {
      std::vector<int> node;
      // The start alternates with the level: of six objects, level 1 takes 2, 4, 6 and level 2
      // takes 1, 3, 5.
      for (int o = level % 2 + 1; o <= d.nobs; o += 2) node.push_back(o);
      const int n = static_cast<int>(node.size());
      double bound = -1.0;
      // The bound must leave nn and ns at 0 but does move depth, so depth has to start from 0 to
      // be comparable with the helper's count.
      dulmet::nn = dulmet::ns = dulmet::depth = 0;
      getoptmaxdepthtreebound(&level, &n, node.data(), &bound);
      EXPECT_EQ(bound, brute_force_depth_risk(d, c.maxdepth - 1, c.minnodesize, level, node));
      EXPECT_EQ(dulmet::nn, 0);
      EXPECT_EQ(dulmet::ns, 0);
      EXPECT_EQ(dulmet::depth,
                depth_search_visits(d, c.maxdepth - 1, c.minnodesize, level, node, true).depth);
    }
  });
}
