// The size-limited searches against an explicit enumeration of every tree,
// and against each other, over seeded random data.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "search/search_calls.h"
#include "search/state.h"
#include "support/brute_force_size.h"
#include "support/problem.h"

using namespace dulmet_test;

namespace {
struct Limits {
  int maxsize, maxdepth;
};
// Budgets above, at and below the leaf capacity of the depth limit.
const Limits kLimits[] = {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {3, 4}, {4, 4}, {4, 2}};

struct Shape {
  int nobs, npred, ncategorical;
};
const Shape kShapes[] = {{5, 2, 0}, {7, 3, 0}, {6, 2, 1}, {8, 3, 1}};

// Plain leaf rules, and rules under which small or homogeneous nodes stop.
struct Rules {
  int minnodesize;
  double minh;
};
const Rules kRules[] = {{1, 0.0}, {2, 0.2}};

Options size_options(int measure, const Rules& rules, const Limits& l, int algotype) {
  Options o;
  o.measurecode = measure;
  o.minnodesize = rules.minnodesize;
  o.minh = rules.minh;
  o.maxsize = l.maxsize;
  o.maxdepth = l.maxdepth;
  o.algotype = algotype;
  return o;
}

SlotReader reader_of(const std::vector<double>& tree) {
  return [&tree](int k, int v) { return tree[5 * (k - 1) + (v - 1)]; };
}

struct Case {
  int measure;
  Shape shape;
  std::uint32_t seed;
  Rules rules;
  Limits limits;
  std::string name() const {
    return "measure " + std::to_string(measure) + " nobs " + std::to_string(shape.nobs) +
           " npred " + std::to_string(shape.npred) + " categorical " +
           std::to_string(shape.ncategorical) + " seed " + std::to_string(seed) +
           " minnodesize " + std::to_string(rules.minnodesize) + " maxsize " +
           std::to_string(limits.maxsize) + " maxdepth " + std::to_string(limits.maxdepth);
  }
};

// Checks one case; returns whether the optimal tree splits the root.
bool check(const Case& c, const Data& data) {
  const Limits& l = c.limits;
  const int slots = 2 * l.maxsize - 1;
  double expected = 0.0, recorded = 0.0;
  int nodecount = 0, leaves = 0;
  std::vector<double> tree(5 * slots, -1.0);
  {
    StateScope scope(data, size_options(c.measure, c.rules, l, 1));
    expected = brute_force_size_risk(l.maxsize);
    const std::vector<int> root = scope.root();
    const int level = 0, n = data.nobs;
    optmaxsizetreet(&level, &n, root.data(), &l.maxsize, &recorded, tree.data(), &nodecount);
    const RecordReplay replay = replay_size_record(reader_of(tree), slots);
    EXPECT_EQ(replay.fault, "");
    EXPECT_EQ(nodecount, replay.nodes);
    EXPECT_EQ(nodecount, 2 * replay.leaves - 1);
    EXPECT_LE(replay.leaves, l.maxsize);
    leaves = replay.leaves;
  }
  const Result plain = run(data, size_options(c.measure, c.rules, l, 0));
  const Result recording = run(data, size_options(c.measure, c.rules, l, 1));
  const Result bounded = run(data, size_options(c.measure, c.rules, l, 2));
  EXPECT_EQ(plain.status, 45);
  EXPECT_EQ(plain.risk, expected);
  EXPECT_EQ(recorded, expected);
  EXPECT_EQ(recording.risk, plain.risk);
  EXPECT_EQ(bounded.risk, plain.risk);
  EXPECT_EQ(tree[4], recording.risk);
  // The driver's record is the one the direct call built.
  for (int k = 1; k <= slots; ++k)
    for (int v = 1; v <= 5; ++v) EXPECT_EQ(recording.at(1, k, v), tree[5 * (k - 1) + v - 1]);
  // Recording changes nothing about the search; the bound only removes work.
  EXPECT_EQ(recording.nn, plain.nn);
  EXPECT_EQ(recording.nst, plain.nst);
  EXPECT_LE(bounded.nn, plain.nn);
  return leaves > 1;
}
}  // namespace

// For every measure: the plain search finds the brute-force optimum bit for
// bit (leaf risks are summed over identically ordered lists, so measures 0
// and 3 are compared exactly too); the recording and branch-and-bound
// searches return the same risk through the driver; the record is a valid
// tree of that risk whose node count is 2 * leaves - 1.
TEST(SizeSearch, MatchesBruteForceAndEachOther) {
  int splitroots = 0, cases = 0;
  for (int measure : {0, 1, 3})
    for (const Shape& shape : kShapes)
      for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        DataRecipe recipe;
        recipe.nobs = shape.nobs;
        recipe.npred = shape.npred;
        recipe.ncategorical = shape.ncategorical;
        recipe.measure = measure;
        recipe.classes = measure == 3 ? 3 : 2;
        const Data data = make_data(seed * 977 + shape.nobs, recipe);
        for (const Rules& rules : kRules)
          for (const Limits& limits : kLimits) {
            const Case c{measure, shape, seed, rules, limits};
            SCOPED_TRACE(c.name());
            splitroots += check(c, data);
            ++cases;
          }
      }
  // The table exercises split trees, not mostly single leaves.
  EXPECT_GT(splitroots, cases / 2);
}
