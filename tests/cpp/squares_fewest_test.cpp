// The every-size risk search of sums of squares below a bound (algotype
// bits 32 and 64 on type 0 with every limit) against the same search in
// counter mode without them: each budget whose risk is at most the bound
// has that risk bit for bit, every other budget +infinity. Bounds at a
// budget's risk exactly, one step below it, between, above all and below
// all; responses whose sums are exact, round, or round below zero.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "search/algotype.h"
#include "search/status_codes.h"
#include "search/test_seams.h"
#include "support/problem.h"
#include "support/random_request.h"

using namespace dulmet_test;

namespace {

constexpr int kEverySize = 4;  // risk only, every limit
constexpr int kBelowBound = dulmet::kFewestLeavesBit | dulmet::kCounterFreeBit;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The bounds tried on reference risks `r` (budgets 1..S).
std::vector<double> bounds_for(const std::vector<double>& r) {
  const double optimum = r.back(), middle = r[r.size() / 2];
  return {optimum,
          std::nextafter(optimum, -kInfinity),
          middle,
          std::nextafter(middle, -kInfinity),
          0.5 * (optimum + r.front()),
          optimum + 1e-12 * std::fabs(r.front()),
          r.front(),
          1e300,
          -1e300,
          std::numeric_limits<double>::quiet_NaN()};
}

// The first difference from the counting search at budget S, or "".
std::string difference(const Data& d, Options o, int S) {
  o.maxsize = S;
  o.algotype = kEverySize;
  const Result want = run(d, o);
  if (want.status != 45) return "counting search status " + std::to_string(want.status);
  o.algotype = kEverySize | kBelowBound;
  for (double bound : bounds_for(want.risks)) {
    o.boundh = bound;
    const Result got = run(d, o);
    const std::string at = " (bound " + std::to_string(bound) + ")";
    if (got.status != 45) return "status " + std::to_string(got.status) + at;
    for (int s = 0; s < S; ++s) {
      const double expected = want.risks[s] <= bound ? want.risks[s] : kInfinity;
      if (!same_bits(got.risks[s], expected))
        return "budget " + std::to_string(s + 1) + ": " + std::to_string(got.risks[s]) +
               " for " + std::to_string(expected) + at;
    }
    if (!same_bits(got.risk, got.risks[0])) return "risk" + at;
  }
  return "";
}

// Random requests of one family; returns the first few differences.
std::vector<std::string> sweep(Responses family, std::uint32_t seed, int count) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> budget(2, 9);
  std::vector<std::string> found;
  for (int t = 0; t < count && found.size() < 3; ++t) {
    const RandomRequest r = random_squares_request(rng, family);
    const int S = budget(rng);
    if (std::string diff = difference(r.data, r.options, S); !diff.empty())
      found.push_back("case " + std::to_string(t) + " S " + std::to_string(S) + " (" +
                      r.description + "): " + diff);
  }
  return found;
}

}  // namespace

TEST(SquaresFewest, EveryResponseFamilyMatchesTheCountingSearch) {
  const struct {
    Responses family;
    const char* name;
  } families[] = {
      {Responses::spread, "spread"},       {Responses::whole_numbers, "whole numbers"},
      {Responses::halves, "halves"},       {Responses::decimals, "decimals"},
      {Responses::offset_whole, "offset"}, {Responses::offset_noise, "offset noise"},
  };
  std::uint32_t seed = 20261226;
  for (const auto& f : families)
    for (const std::string& d : sweep(f.family, seed++, 40)) ADD_FAILURE() << f.name << ": " << d;
}

// Deeper trees on more objects: pure sides whose further splits cost
// rounding only, tied predictors, node sizes and homogeneity stops.
TEST(SquaresFewest, LargerRequestsMatchTheCountingSearch) {
  const struct {
    int nobs, npred, values;
    double offset, noise;
    int maxdepth, S, minnodesize;
    double minh;
  } cases[] = {
      {40, 3, 8, 0.0, 0.0, 4, 10, 1, 0.0},   {40, 3, 8, 20.1, 0.0, 4, 10, 1, 0.0},
      {48, 3, 12, 0.0, 0.3, 4, 12, 1, 0.0},  {48, 3, 12, 1e8, 1e-3, 3, 8, 1, 0.0},
      {60, 4, 6, 0.0, 1.0, 3, 8, 5, 0.0},    {60, 4, 6, 0.0, 1.0, 4, 12, 3, 0.05},
      {36, 3, 36, 0.0, 0.5, 5, 14, 2, 0.0},
  };
  for (const auto& c : cases) {
    const Data d = step_response(c.nobs, c.npred, c.values, c.offset, c.noise, 31 + c.nobs);
    Options o;
    o.measurecode = 0;
    o.maxdepth = c.maxdepth;
    o.minnodesize = c.minnodesize;
    o.minh = c.minh;
    EXPECT_EQ(difference(d, o, c.S), "")
        << c.nobs << " objects, offset " << c.offset << ", maxdepth " << c.maxdepth;
  }
}

// Its thresholds are those of ordered predictors: with a factor among the
// predictors the request is refused, its risks untouched, and the caller
// runs the size searches.
TEST(SquaresFewest, UnorderedPredictorsAreRefused) {
  Data d = step_response(40, 3, 5, 0.0, 0.3, 7);
  d.predtype[1] = 1;
  Options o;
  o.measurecode = 0;
  o.maxdepth = 4;
  o.maxsize = 5;
  o.algotype = kEverySize | kBelowBound;
  const Result r = run(d, o);
  EXPECT_EQ(r.status, dulmet::kRejectFewestLeaves);
  for (double v : r.risks) EXPECT_EQ(v, 0.0);
}

// A lower bound raised by a small share of the risks prunes splits that
// reach the bound: the comparison must see the budgets it loses.
TEST(SquaresFewest, PlantedBoundFaultIsCaught) {
  dulmet::PlantedFaults plant;
  plant.lower_bound_excess = 0.05;
  dulmet::PlantedFaultScope scope(plant);
  const Data d = step_response(40, 3, 8, 0.0, 0.3, 5);
  Options o;
  o.measurecode = 0;
  o.maxdepth = 4;
  EXPECT_NE(difference(d, o, 10), "");
  EXPECT_GT(dulmet::planted_faults().applied, 0);
}
