// The size-limited tree searches with "counters not needed" (algotype bit
// 64) against the same request without it: status, risks, risk, trees and
// tree bit for bit, and the counters left at their presets. Requests are
// random over measures, limits, stopping rules and root bounds, on data
// with few values so that ties are everywhere.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "search/algotype.h"
#include "search/test_seams.h"
#include "support/problem.h"

namespace dulmet_test {
namespace {

using dulmet::kCounterFreeBit;

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

bool same_outputs(const Result& a, const Result& b) {
  return a.status == b.status && same_bits(a.risks, b.risks) && same_bits(a.trees, b.trees) &&
         same_bits(a.tree, b.tree) && std::memcmp(&a.risk, &b.risk, sizeof(double)) == 0;
}

Result without_counters(const Data& d, Options o) {
  o.algotype |= kCounterFreeBit;
  return run(d, o);
}

void expect_same(const Data& d, const Options& o, const std::string& what) {
  const Result want = run(d, o), got = without_counters(d, o);
  EXPECT_EQ(got.status, want.status) << what;
  EXPECT_TRUE(same_bits(got.risks, want.risks)) << what << " risks " << ::testing::PrintToString(got.risks)
                                               << " want " << ::testing::PrintToString(want.risks);
  EXPECT_EQ(std::memcmp(&got.risk, &want.risk, sizeof(double)), 0) << what;
  EXPECT_TRUE(same_bits(got.trees, want.trees)) << what;
  EXPECT_TRUE(same_bits(got.tree, want.tree)) << what;
  EXPECT_EQ(got.nn + got.ns + got.nst + got.nr + got.depth, 0) << what;
}

// Regression responses with many equal values, so that sums of squares
// round below zero in some nodes.
void plant_equal_responses(Data& d, std::mt19937& rng) {
  std::bernoulli_distribution equal(0.6);
  for (double& v : d.y)
    if (equal(rng)) v = 0.1;
}

std::string shortest(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

struct Case {
  DataRecipe recipe;
  Data data;
  Options options;
  std::string what;
};

Case random_case(std::uint32_t seed, int algotype) {
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  Case c;
  DataRecipe& r = c.recipe;
  const int measures[] = {0, 1, 3};
  r.measure = measures[pick(0, 2)];
  r.nobs = pick(6, 40);
  r.npred = pick(1, 4);
  r.ncategorical = pick(0, 1) ? pick(0, r.npred) : 0;
  r.values = pick(2, 5);
  r.categories = pick(2, 4);
  r.classes = pick(2, 3);
  r.ndep = pick(0, 5) == 0 ? 2 : 1;
  c.data = make_data(seed, r);
  if (r.measure == 0 && pick(0, 1)) plant_equal_responses(c.data, rng);
  Options& o = c.options;
  o.measurecode = r.measure;
  o.algotype = algotype;
  o.maxsize = pick(1, 7);
  o.maxdepth = pick(1, 6);
  o.minnodesize = pick(0, 3) == 0 ? pick(2, 6) : 1;
  o.minh = pick(0, 3) == 0 ? 0.05 * pick(1, 6) : 0.0;
  const double bounds[] = {1e300, 0.0, 1.0, 3.0, 7.5, 1e21, NAN};
  o.boundh = pick(0, 2) ? 1e300 : bounds[pick(0, 6)];
  c.what = "seed " + std::to_string(seed) + " measure " + std::to_string(r.measure) + " n " +
           std::to_string(r.nobs) + " p " + std::to_string(r.npred) + " S " +
           std::to_string(o.maxsize) + " D " + std::to_string(o.maxdepth) + " minnode " +
           std::to_string(o.minnodesize) + " minh " + std::to_string(o.minh) + " boundh " + shortest(o.boundh);
  return c;
}

// Algotype 1: the single-size search; 5: every size at once.
TEST(CounterFreeSize, TreeSearchesMatchLiteral) {
  for (const int algotype : {1, 5})
    for (std::uint32_t seed = 1; seed <= 1500; ++seed) {
      const Case c = random_case(seed, algotype);
      expect_same(c.data, c.options, "algotype " + std::to_string(algotype) + " " + c.what);
      if (HasFailure()) return;
    }
}

// Algotype 0: the single-size risk; 4: the risk of every size at once.
TEST(CounterFreeSize, RiskSearchesMatchCounterMode) {
  for (const int algotype : {0, 4})
    for (std::uint32_t seed = 1; seed <= 1500; ++seed) {
      const Case c = random_case(seed, algotype);
      expect_same(c.data, c.options, "algotype " + std::to_string(algotype) + " " + c.what);
      if (HasFailure()) return;
    }
}

TEST(CounterFreeSize, LargerTreesOnTwoValuedData) {
  for (std::uint32_t seed = 1; seed <= 60; ++seed) {
    DataRecipe r;
    r.nobs = 120;
    r.npred = 8;
    r.values = 2;
    r.classes = 3;
    r.measure = seed % 2 ? 1 : 3;
    const Data d = make_data(seed, r);
    Options o;
    o.measurecode = r.measure;
    o.maxdepth = 4 + seed % 3;
    o.maxsize = 4 + seed % 5;
    for (const int algotype : {0, 1, 4, 5}) {
      o.algotype = algotype;
      expect_same(d, o, "algotype " + std::to_string(algotype) + " seed " + std::to_string(seed));
      if (HasFailure()) return;
    }
  }
}

// A bound that is off by one risk unit, either way, must change some
// answer: the comparison above would see a pruning fault.
// The risk-only kinds too: they run the same pruned search.
TEST(CounterFreeSize, PlantedBoundFaultsChangeAnswers) {
  const dulmet::PlantedFaults plants[] = {{1.0, 0.0, 0}, {0.0, 1.0, 0}};
  const struct {
    int single, every;
  } kind_pairs[] = {{1, 5}, {0, 4}};
  for (const auto& kinds : kind_pairs) {
    for (const auto& plant : plants) {
      dulmet::PlantedFaultScope scope(plant);
      int changed = 0;
      for (std::uint32_t seed = 1; seed <= 300 && changed == 0; ++seed) {
        const Case c = random_case(seed, seed % 2 ? kinds.single : kinds.every);
        Result want;
        {
          dulmet::PlantedFaultScope none(dulmet::PlantedFaults{});
          want = run(c.data, c.options);
        }
        changed += !same_outputs(want, without_counters(c.data, c.options));
      }
      EXPECT_GT(dulmet::planted_faults().applied, 0);
      EXPECT_GT(changed, 0) << "algotypes " << kinds.single << ", " << kinds.every
                            << " excess " << plant.lower_bound_excess << " deficit "
                            << plant.upper_bound_deficit;
    }
  }
}

}  // namespace
}  // namespace dulmet_test
