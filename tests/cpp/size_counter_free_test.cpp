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

// The same random limits and stopping rules on two-valued data whose
// response is a class code taken as a number: sums of squares with exact
// sums, which the two-level solver and the bounds serve.
Case exact_squares_case(std::uint32_t seed, int algotype) {
  Case c = random_case(seed, algotype);
  DataRecipe r = c.recipe;
  r.measure = 1;
  r.values = 2;
  r.ncategorical = 0;
  r.ndep = 1;
  c.data = make_data(seed, r);
  c.options.measurecode = 0;
  c.what = "exact squares, " + c.what;
  return c;
}

TEST(CounterFreeSize, ExactSquaresOnTwoValuedDataMatchCounterMode) {
  for (const int algotype : {0, 1, 4, 5})
    for (std::uint32_t seed = 1; seed <= 800; ++seed) {
      const Case c = exact_squares_case(seed, algotype);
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

// Wide two-valued data of more than one word of objects, so that the
// two-level solver serves the nodes two levels above the last, with ties
// planted by copied columns and repeated responses. Sums of squares: whole
// numbers and halves (exact sums, the distinct values counted as classes),
// tenths and large offsets (sums that round: searched without the solver,
// and without bounds where a risk may round below zero).
enum class Response { classes, whole, halves, tenths, offset };

Data wide_two_valued(std::uint32_t seed, int nobs, int npred, int copies, Response response,
                     int values) {
  std::mt19937 rng(seed);
  Data d;
  d.nobs = nobs;
  d.npred = npred;
  d.predtype.assign(npred, 0);
  std::bernoulli_distribution one(0.4);
  for (int i = 0; i < npred; ++i)
    for (int o = 0; o < nobs; ++o)
      d.x.push_back(i >= npred - copies ? d.x[(i - (npred - copies)) * nobs + o] : one(rng) ? 1.0 : 0.0);
  std::uniform_int_distribution<int> noise(0, 3);
  for (int o = 0; o < nobs; ++o) {
    // A rule of the first columns, then noise.
    const int rule = static_cast<int>(d.x[o] + 2 * d.x[nobs + o] + d.x[2 * nobs + o]) % values;
    const int v = noise(rng) == 0 ? static_cast<int>(rng() % values) : rule;
    switch (response) {
      case Response::classes: d.y.push_back(1.0 + v); break;
      case Response::whole: d.y.push_back(1.0 + v); break;
      case Response::halves: d.y.push_back(0.5 * v - 1.0); break;
      case Response::tenths: d.y.push_back(0.1 * v + 20.0); break;
      case Response::offset: d.y.push_back(1e8 + v); break;
    }
  }
  if (response == Response::classes)
    for (int k = 0; k < values; ++k) d.y[k] = 1.0 + k;  // every class occurs
  return d;
}

TEST(CounterFreeSize, WideTwoValuedDataEveryKindAndMeasure) {
  const struct {
    int nobs, npred, copies;
    Response response;
    int values, measure, maxdepth, maxsize, minnodesize;
    double minh;
  } cases[] = {
      {150, 40, 6, Response::classes, 3, 1, 4, 6, 1, 0.0},   // past one tile of pair rows
      {130, 70, 10, Response::classes, 4, 1, 4, 5, 1, 0.0},  // many classes, one scan per class
      {100, 36, 4, Response::classes, 2, 1, 5, 7, 1, 0.0},
      {120, 36, 4, Response::classes, 3, 1, 4, 6, 4, 0.0},   // penalised leaves
      {120, 30, 4, Response::whole, 3, 0, 4, 6, 1, 0.0},
      {140, 40, 6, Response::whole, 5, 0, 5, 8, 1, 0.0},
      {90, 24, 3, Response::halves, 4, 0, 4, 5, 1, 0.0},
      {110, 24, 3, Response::whole, 2, 0, 4, 6, 5, 0.0},     // penalised leaves
      {110, 24, 3, Response::whole, 3, 0, 4, 6, 1, 0.2},     // homogeneity stops
      {80, 20, 2, Response::tenths, 3, 0, 4, 5, 1, 0.0},
      {80, 20, 2, Response::offset, 3, 0, 4, 5, 1, 0.0},
  };
  std::uint32_t seed = 181;
  for (const auto& c : cases) {
    const Data d = wide_two_valued(++seed, c.nobs, c.npred, c.copies, c.response, c.values);
    Options o;
    o.measurecode = c.measure;
    o.maxdepth = c.maxdepth;
    o.maxsize = c.maxsize;
    o.minnodesize = c.minnodesize;
    o.minh = c.minh;
    for (const int algotype : {0, 1, 4, 5}) {
      o.algotype = algotype;
      expect_same(d, o, "algotype " + std::to_string(algotype) + " seed " + std::to_string(seed) +
                            " measure " + std::to_string(c.measure) + " n " + std::to_string(c.nobs) +
                            " p " + std::to_string(c.npred));
      if (HasFailure()) return;
    }
  }
}

// The bounds of sums of squares on whole-number responses: a lower bound
// one unit too high, or an upper bound one too low, must change an answer.
TEST(CounterFreeSize, PlantedBoundFaultsOfSquaresChangeAnswers) {
  const dulmet::PlantedFaults plants[] = {{1.0, 0.0, 0}, {0.0, 1.0, 0}};
  for (const auto& plant : plants) {
    int changed = 0;
    long applied = 0;
    for (std::uint32_t seed = 1; seed <= 40 && changed == 0; ++seed) {
      const Data d = wide_two_valued(seed, 60 + 5 * seed, 12, 2, Response::whole, 3);
      Options o;
      o.measurecode = 0;
      o.maxdepth = 4 + seed % 2;
      o.maxsize = 4 + seed % 4;
      o.algotype = seed % 4 < 2 ? 1 : 5;
      const Result want = run(d, o);
      dulmet::PlantedFaultScope scope(plant);
      changed += !same_outputs(want, without_counters(d, o));
      applied += dulmet::planted_faults().applied;
    }
    EXPECT_GT(applied, 0);
    EXPECT_GT(changed, 0) << "excess " << plant.lower_bound_excess << " deficit "
                          << plant.upper_bound_deficit;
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
