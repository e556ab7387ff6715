// Binarised data as the published comparisons use them: many 0/1
// predictors, node sizes across several 64-object words, two or more
// classes. Under algotype bit 64 the outputs must equal those of the
// counting search bit for bit.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "search/algotype.h"
#include "search/test_seams.h"
#include "support/problem.h"

namespace dulmet_test {
namespace {

using dulmet::kCounterFreeBit;

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct BinaryRecipe {
  int nobs, npred, classes;
  double ones;   // share of objects at value 1 in each column
  double noise;  // share of labels drawn at random instead of from the rule
  bool copies;   // the second half of the columns repeats the first: whole predictors tie
};

// Labels from a small rule over the first columns, so deep trees pay.
Data binary_data(std::uint32_t seed, const BinaryRecipe& r) {
  std::mt19937 rng(seed);
  std::bernoulli_distribution one(r.ones), noisy(r.noise);
  Data d;
  d.nobs = r.nobs;
  d.npred = r.npred;
  const int own = r.copies ? (r.npred + 1) / 2 : r.npred;
  for (int i = 0; i < r.npred; ++i)
    for (int o = 0; o < r.nobs; ++o)
      d.x.push_back(i < own ? (one(rng) ? 1.0 : 0.0) : d.x[(i - own) * r.nobs + o]);
  for (int o = 0; o < r.nobs; ++o) {
    const int a = d.x[o] > 0, b = d.x[r.nobs + o] > 0, c = d.x[2 * r.nobs + o] > 0;
    const int rule = (a && !b) || (c && b) ? 1 : 0;
    const int label = noisy(rng) ? static_cast<int>(rng() % r.classes) : rule % r.classes;
    d.y.push_back(1.0 + label);
  }
  for (int k = 0; k < r.classes; ++k) d.y[k] = 1.0 + k;  // every class occurs
  d.predtype.assign(r.npred, 0);
  return d;
}

// Binarised numbers: each of `groups` hidden values in 0..99 gives
// `cuts` columns, value <= 40, 41, ...: neighbouring columns differ in a
// few objects, so the sides of neighbouring splits nearly agree.
Data nested_data(std::uint32_t seed, int nobs, int groups, int cuts, double noise) {
  std::mt19937 rng(seed);
  std::bernoulli_distribution noisy(noise);
  std::vector<int> hidden(static_cast<std::size_t>(nobs) * groups);
  for (int& h : hidden) h = static_cast<int>(rng() % 100);
  Data d;
  d.nobs = nobs;
  d.npred = groups * cuts;
  for (int g = 0; g < groups; ++g)
    for (int k = 0; k < cuts; ++k)
      for (int o = 0; o < nobs; ++o) d.x.push_back(hidden[g * nobs + o] <= 40 + k ? 1.0 : 0.0);
  for (int o = 0; o < nobs; ++o) {
    const bool rule = (hidden[o] <= 43) != (hidden[nobs + o] <= 47);
    d.y.push_back(1.0 + (noisy(rng) ? rng() % 2 : rule));
  }
  d.y[0] = 1.0, d.y[1] = 2.0;
  d.predtype.assign(d.npred, 0);
  return d;
}

void expect_same(const Result& a, const Result& b, const std::string& what) {
  EXPECT_EQ(a.status, b.status) << what;
  EXPECT_TRUE(same_bits(a.risk, b.risk)) << what << ": " << a.risk << " vs " << b.risk;
  ASSERT_EQ(a.risks.size(), b.risks.size()) << what;
  for (std::size_t t = 0; t < a.risks.size(); ++t)
    EXPECT_TRUE(same_bits(a.risks[t], b.risks[t])) << what << " risk " << t;
  ASSERT_EQ(a.tree.size(), b.tree.size()) << what;
  for (std::size_t t = 0; t < a.tree.size(); ++t)
    ASSERT_TRUE(same_bits(a.tree[t], b.tree[t])) << what << " tree cell " << t;
  ASSERT_EQ(a.trees.size(), b.trees.size()) << what;
  for (std::size_t t = 0; t < a.trees.size(); ++t)
    ASSERT_TRUE(same_bits(a.trees[t], b.trees[t])) << what << " trees cell " << t;
}

TEST(CounterFreeTwoValued, WideBinaryDataMatchTheCountedSearch) {
  const struct {
    BinaryRecipe data;
    int maxdepth, algotype, measure;
  } cases[] = {
      {{300, 24, 2, 0.5, 0.2, false}, 4, 1, 1},   // several words per node, two classes
      {{300, 24, 2, 0.5, 0.2, false}, 5, 0, 1},   // risk only
      {{200, 30, 2, 0.25, 0.3, true}, 4, 1, 1},   // rare ones, tied copies
      {{150, 20, 3, 0.5, 0.3, false}, 4, 1, 1},   // three classes
      {{400, 16, 2, 0.5, 0.0, false}, 5, 1, 1},   // a perfect tree exists
      {{130, 18, 2, 0.7, 0.1, true}, 5, 5, 1},    // every depth limit
      {{64, 40, 2, 0.5, 0.4, false}, 4, 1, 1},    // one word exactly
      {{65, 40, 2, 0.5, 0.4, false}, 4, 1, 1},    // one object past it
      {{200, 24, 2, 0.5, 0.2, false}, 4, 1, 3},   // priors and losses
      {{150, 20, 3, 0.4, 0.3, true}, 4, 1, 3},
  };
  std::uint32_t seed = 20261226;
  for (const auto& c : cases) {
    for (int repeat = 0; repeat < 3; ++repeat) {
      Data data = binary_data(++seed, c.data);
      if (c.measure == 3) {
        data.prior.assign(c.data.classes, 1.0 / c.data.classes);
        data.prior[0] *= 0.5;
        data.prior[1] *= 1.5;
        for (int k = 0; k < c.data.classes * c.data.classes; ++k)
          data.lossm.push_back(k % (c.data.classes + 1) == 0 ? 0.0 : 1.0 + k % 3);
      }
      Options options;
      options.measurecode = c.measure;
      options.maxdepth = c.maxdepth;
      options.algotype = c.algotype;
      const Result counted = run(data, options);
      options.algotype |= kCounterFreeBit;
      const Result free = run(data, options);
      expect_same(counted, free,
                  "n " + std::to_string(c.data.nobs) + " p " + std::to_string(c.data.npred) +
                      " classes " + std::to_string(c.data.classes) + " measure " +
                      std::to_string(c.measure) + " maxdepth " +
                      std::to_string(c.maxdepth) + " seed " + std::to_string(seed));
      if (HasFatalFailure()) return;
    }
  }
}

TEST(CounterFreeTwoValued, NestedBinarisedColumnsMatchTheCountedSearch) {
  const struct {
    int nobs, groups, cuts;
    double noise;
    int maxdepth;
  } cases[] = {
      {200, 3, 8, 0.15, 4},
      {300, 2, 12, 0.1, 5},
      {150, 4, 6, 0.25, 5},
  };
  std::uint32_t seed = 4400;
  for (const auto& c : cases) {
    for (int repeat = 0; repeat < 4; ++repeat) {
      const Data data = nested_data(++seed, c.nobs, c.groups, c.cuts, c.noise);
      Options options;
      options.maxdepth = c.maxdepth;
      options.algotype = 1;
      const Result counted = run(data, options);
      options.algotype |= kCounterFreeBit;
      const Result free = run(data, options);
      const std::string what = "nested n " + std::to_string(c.nobs) + " maxdepth " +
                               std::to_string(c.maxdepth) + " seed " + std::to_string(seed);
      expect_same(counted, free, what);
      if (HasFatalFailure()) return;
      // Root splits on four threads: the cache they share answers the bounds.
      options.algotype |= 4 << 8;
      expect_same(counted, run(data, options), what + " threads 4");
      if (HasFatalFailure()) return;
    }
  }
}

// Two split levels: the root is the two-level solver's alone, so a lower
// bound planted too high in it must change some answer. The first column
// is the second with a few objects changed: its split comes first and
// costs about as much as the best one, whose bound the fault then lifts
// past the best so far.
TEST(CounterFreeTwoValued, PlantedBoundFaultOfTheTwoLevelSolverIsCaught) {
  const BinaryRecipe recipes[] = {
      {120, 12, 2, 0.5, 0.02, false},  // few errors: bounds near the best
      {200, 20, 2, 0.3, 0.05, true},
      {90, 16, 3, 0.5, 0.03, false},
  };
  int changed = 0;
  long applied = 0;
  std::uint32_t seed = 1226;
  for (const BinaryRecipe& recipe : recipes) {
    for (int repeat = 0; repeat < 4; ++repeat) {
      Data data = binary_data(++seed, recipe);
      for (int o = 0; o < data.nobs; ++o) data.x[o] = data.x[data.nobs + o];
      for (int o = 0; o <= repeat; ++o) data.x[o] = 1.0 - data.x[o];
      Options options;
      options.maxdepth = 3;
      options.algotype = 1 | kCounterFreeBit;
      const Result sound = run(data, options);
      dulmet::PlantedFaults plant;
      plant.lower_bound_excess = 1.0;
      dulmet::PlantedFaultScope scope(plant);
      const Result faulty = run(data, options);
      applied += dulmet::planted_faults().applied;
      changed += !same_bits(sound.risk, faulty.risk) || sound.tree != faulty.tree;
    }
  }
  EXPECT_GT(applied, 0) << "the solver took no decision on its lower bounds";
  EXPECT_GT(changed, 0) << "a lower bound one too high changed no answer";
}

}  // namespace
}  // namespace dulmet_test
