// Requests with algotype bit 64 give the same status, risks and trees, bit
// for bit, as without it, and leave the counters at their presets.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "search/algotype.h"
#include "support/problem.h"

namespace dulmet_test {
namespace {

using dulmet::kCounterFreeBit;

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void expect_same_outputs(const Result& counted, const Result& free, const std::string& what) {
  EXPECT_EQ(counted.status, free.status) << what;
  ASSERT_EQ(counted.risks.size(), free.risks.size()) << what;
  for (std::size_t t = 0; t < counted.risks.size(); ++t)
    EXPECT_TRUE(same_bits(counted.risks[t], free.risks[t]))
        << what << " risk " << t << ": " << counted.risks[t] << " vs " << free.risks[t];
  EXPECT_TRUE(same_bits(counted.risk, free.risk)) << what;
  ASSERT_EQ(counted.trees.size(), free.trees.size()) << what;
  for (std::size_t t = 0; t < counted.trees.size(); ++t)
    ASSERT_TRUE(same_bits(counted.trees[t], free.trees[t]))
        << what << " tree cell " << t << ": " << counted.trees[t] << " vs " << free.trees[t];
  ASSERT_EQ(counted.tree.size(), free.tree.size()) << what;
  for (std::size_t t = 0; t < counted.tree.size(); ++t)
    ASSERT_TRUE(same_bits(counted.tree[t], free.tree[t])) << what << " tree cell " << t;
  EXPECT_EQ(free.nn, 0) << what;
  EXPECT_EQ(free.ns, 0) << what;
  EXPECT_EQ(free.nst, 0) << what;
  EXPECT_EQ(free.nr, 0) << what;
  EXPECT_EQ(free.depth, 0) << what;
}

void check(const Data& data, Options options, const std::string& what) {
  const Result counted = run(data, options);
  options.algotype |= kCounterFreeBit;
  const Result free = run(data, options);
  expect_same_outputs(counted, free, what);
}

// Random requests over the depth searches the engine serves and the ones it
// hands back; few values make many ties, many values many thresholds.
TEST(CounterFree, RandomRequestsMatchTheCountedSearch) {
  std::mt19937 rng(20261223);
  const int algotypes[] = {0, 1, 2, 4, 5, 8, 9, 17};
  for (int round = 0; round < 400; ++round) {
    DataRecipe recipe;
    recipe.nobs = 2 + static_cast<int>(rng() % 40);
    recipe.npred = 1 + static_cast<int>(rng() % 4);
    const unsigned spread = rng() % 2 ? 3 : 30;  // calls in sequence: the same data in every build
    recipe.values = 2 + static_cast<int>(rng() % spread);
    recipe.classes = 2 + static_cast<int>(rng() % 3);
    recipe.ndep = 1 + static_cast<int>(rng() % 4 == 0);
    recipe.measure = rng() % 3 == 0 ? 3 : 1;
    recipe.ncategorical = rng() % 8 == 0 ? 1 : 0;
    const Data data = make_data(rng(), recipe);
    Options options;
    options.measurecode = recipe.measure;
    options.maxdepth = 1 + static_cast<int>(rng() % 5);
    options.algotype = algotypes[rng() % 8];
    options.minnodesize = rng() % 4 == 0 ? 1 + static_cast<int>(rng() % 5) : 1;
    options.minh = rng() % 5 == 0 ? 0.05 * (rng() % 5) : 0.0;
    check(data, options, "round " + std::to_string(round) + " algotype " +
                             std::to_string(options.algotype) + " maxdepth " +
                             std::to_string(options.maxdepth));
    if (HasFatalFailure()) return;
  }
}

// Labels repeating along the values make many thresholds cost the same, a
// copied column makes whole predictors tie: the earliest split must win.
TEST(CounterFree, PlantedTiesGoToTheFirstSplit) {
  std::mt19937 rng(7);
  for (int round = 0; round < 150; ++round) {
    Data data;
    data.nobs = 12 + static_cast<int>(rng() % 50);
    data.npred = 3;
    const int period = 2 + static_cast<int>(rng() % 4);
    for (int i = 0; i < 2; ++i)
      for (int o = 0; o < data.nobs; ++o) data.x.push_back(1 + (o * (i + 2) + i) % data.nobs);
    for (int o = 0; o < data.nobs; ++o) data.x.push_back(data.x[o]);
    for (int o = 0; o < data.nobs; ++o)
      data.y.push_back(rng() % 9 == 0 ? 3 : 1 + (o / period) % 2);
    data.y[0] = 3;
    data.predtype.assign(3, 0);
    data.prior = {0.2, 0.5, 0.3};
    data.lossm = {0, 1, 2, 1, 0, 1, 3, 1, 0};
    Options options;
    options.measurecode = rng() % 3 == 0 ? 3 : 1;
    options.maxdepth = 2 + static_cast<int>(rng() % 3);
    const int tree = rng() % 2;
    options.algotype = tree | (rng() % 2 ? 4 : 0);
    check(data, options, "ties round " + std::to_string(round));
    if (HasFatalFailure()) return;
  }
}

// Many distinct values and labels that follow thresholds with some noise:
// children's optima sit deep inside long orders, where the sweeps of the
// two-level solver cut short and skip most thresholds.
TEST(CounterFree, ThresholdLabelsOnLongOrdersMatchTheCountedSearch) {
  const struct {
    int nobs, npred, values, classes, maxdepth, noise;  // noise: one label in `noise` flipped
  } cases[] = {
      {240, 3, 200, 2, 3, 6}, {300, 2, 60, 2, 4, 10}, {200, 3, 200, 3, 4, 5},
      {160, 4, 40, 4, 3, 8},  {260, 2, 260, 2, 4, 20},
  };
  std::mt19937 rng(41);
  for (const auto& k : cases) {
    for (int round = 0; round < 4; ++round) {
      Data data;
      data.nobs = k.nobs;
      data.npred = k.npred;
      data.predtype.assign(k.npred, 0);
      for (int i = 0; i < k.npred; ++i)
        for (int o = 0; o < k.nobs; ++o) data.x.push_back(1 + static_cast<int>(rng() % k.values));
      // The label is the band of a weighted sum of the first two predictors.
      for (int o = 0; o < k.nobs; ++o) {
        const double a = data.x[o], b = data.x[(k.npred > 1 ? k.nobs : 0) + o];
        int label = static_cast<int>((a + 0.5 * b) * k.classes / (1.5 * k.values + 1));
        if (static_cast<int>(rng() % k.noise) == 0) label = static_cast<int>(rng() % k.classes);
        data.y.push_back(1 + label);
      }
      Options options;
      options.maxdepth = k.maxdepth;
      options.algotype = round % 2;
      check(data, options, "n " + std::to_string(k.nobs) + " classes " + std::to_string(k.classes) +
                               " maxdepth " + std::to_string(k.maxdepth) + " round " +
                               std::to_string(round));
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
}  // namespace dulmet_test
