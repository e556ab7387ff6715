// The tree at the fewest budget that reaches a bound, for sums of squares
// (algotype bits 32 and 64 on the single-size tree search) against the
// counter-mode size tree search at that budget: the same risk and the same
// slots bit for bit, the slots beyond its tree empty; +infinity where no
// budget of at most S reaches the bound. The budget comes from the
// counter-mode every-size risks. Bounds at a budget's risk, one step below
// it, between budgets, above all and below all; responses whose sums are
// exact, round, or round below zero; ties planted by a copied predictor.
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
constexpr int kSizeTree = 1;   // tree, one limit
constexpr int kBelowBound = dulmet::kFewestLeavesBit | dulmet::kCounterFreeBit;
constexpr int kCompleted = 45;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::vector<double> bounds_for(const std::vector<double>& r) {
  const double optimum = r.back(), middle = r[r.size() / 2];
  return {optimum,
          std::nextafter(optimum, -kInfinity),
          middle,
          std::nextafter(middle, -kInfinity),
          0.5 * (optimum + r.front()),
          optimum + 1e-12 * std::fabs(r.front()),
          1e300,
          -1e300};
}

// The first difference between the bounded tree request of S and the
// counting tree search at the fewest budget reaching the bound, or "". A
// request whose risks may round below zero is refused, outputs untouched;
// `served` counts the requests answered, `unpenalised` those whose leaves
// cannot be penalised (the ones it must answer on exact sums).
std::string difference(const Data& d, Options o, int S, int& served, int& unpenalised) {
  o.maxsize = S;
  o.algotype = kEverySize;
  const Result every = run(d, o);
  if (every.status != kCompleted) return "every-size status " + std::to_string(every.status);
  for (double bound : bounds_for(every.risks)) {
    const std::string at = " (bound " + std::to_string(bound) + ")";
    unpenalised += o.minnodesize <= 1;
    int fewest = 0;
    while (fewest < S && !(every.risks[fewest] <= bound)) ++fewest;
    o.maxsize = S;
    o.algotype = kSizeTree | kBelowBound;
    o.boundh = bound;
    const Result got = run(d, o);
    if (got.status == dulmet::kRejectFewestLeaves) {
      if (got.risk != 0.0 || got.risks[0] != 0.0) return "refused, risk written" + at;
      continue;
    }
    if (got.status != kCompleted) return "status " + std::to_string(got.status) + at;
    ++served;
    if (fewest == S) {
      if (!same_bits(got.risk, kInfinity)) return "risk " + std::to_string(got.risk) + " for none" + at;
      continue;
    }
    o.maxsize = fewest + 1;
    o.algotype = kSizeTree;
    o.boundh = std::numeric_limits<double>::max();
    const Result want = run(d, o);
    if (want.status != kCompleted) return "counting status " + std::to_string(want.status) + at;
    if (!same_bits(got.risk, want.risk))
      return "risk " + std::to_string(got.risk) + " for " + std::to_string(want.risk) + at;
    for (int k = 1; k <= got.nnodes; ++k)
      for (int v = 1; v <= 5; ++v) {
        const double expected = k <= want.nnodes ? want.at(1, k, v) : -1.0;
        if (!same_bits(got.at(1, k, v), expected))
          return "budget " + std::to_string(fewest + 1) + " slot " + std::to_string(k) + " value " +
                 std::to_string(v) + ": " + std::to_string(got.at(1, k, v)) + " for " +
                 std::to_string(expected) + at;
      }
  }
  return "";
}

std::vector<std::string> sweep(Responses family, std::uint32_t seed, int count, int& served,
                               int& unpenalised) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> budget(2, 9);
  std::vector<std::string> found;
  for (int t = 0; t < count && found.size() < 3; ++t) {
    const RandomRequest r = random_squares_request(rng, family);
    const int S = budget(rng);
    if (std::string diff = difference(r.data, r.options, S, served, unpenalised); !diff.empty())
      found.push_back("case " + std::to_string(t) + " S " + std::to_string(S) + " (" +
                      r.description + "): " + diff);
  }
  return found;
}

}  // namespace

TEST(SquaresFewestTree, EveryResponseFamilyMatchesTheCountingTreeSearch) {
  const struct {
    Responses family;
    const char* name;
  } families[] = {
      {Responses::spread, "spread"},       {Responses::whole_numbers, "whole numbers"},
      {Responses::halves, "halves"},       {Responses::decimals, "decimals"},
      {Responses::offset_whole, "offset"}, {Responses::offset_noise, "offset noise"},
  };
  std::uint32_t seed = 20261227;
  for (const auto& f : families) {
    int served = 0, unpenalised = 0;
    for (const std::string& d : sweep(f.family, seed++, 30, served, unpenalised))
      ADD_FAILURE() << f.name << ": " << d;
    // Whole numbers and halves sum exactly: none of their requests without
    // penalised leaves is refused; responses on a large offset may all be.
    if (f.family == Responses::whole_numbers || f.family == Responses::halves) {
      EXPECT_GT(unpenalised, 0) << f.name;
      EXPECT_EQ(served, unpenalised) << f.name;
    } else if (f.family == Responses::spread || f.family == Responses::decimals) {
      EXPECT_GT(served, 0) << f.name;
    }
  }
}

// Deeper trees on more objects: pure sides whose further splits cost
// rounding only, tied predictors, node sizes and homogeneity stops.
TEST(SquaresFewestTree, LargerRequestsMatchTheCountingTreeSearch) {
  const struct {
    int nobs, npred, values;
    double offset, noise;
    int maxdepth, S, minnodesize;
    double minh;
  } cases[] = {
      {40, 3, 8, 0.0, 0.0, 4, 10, 1, 0.0},  {40, 3, 8, 20.1, 0.0, 4, 10, 1, 0.0},
      {48, 3, 12, 0.0, 0.3, 4, 12, 1, 0.0}, {48, 3, 12, 1e8, 1e-3, 3, 8, 1, 0.0},
      {60, 4, 6, 0.0, 1.0, 3, 8, 5, 0.0},   {60, 4, 6, 0.0, 1.0, 4, 12, 3, 0.05},
      {36, 3, 36, 0.0, 0.5, 5, 14, 2, 0.0},
  };
  int total = 0;
  for (const auto& c : cases) {
    const Data d = step_response(c.nobs, c.npred, c.values, c.offset, c.noise, 41 + c.nobs);
    Options o;
    o.measurecode = 0;
    o.maxdepth = c.maxdepth;
    o.minnodesize = c.minnodesize;
    o.minh = c.minh;
    int served = 0, unpenalised = 0;
    EXPECT_EQ(difference(d, o, c.S, served, unpenalised), "")
        << c.nobs << " objects, offset " << c.offset << ", maxdepth " << c.maxdepth;
    total += served;
  }
  EXPECT_GT(total, 0);
}

// With a factor among the predictors, responses on a large offset whose
// pure leaves round below zero, or leaves that may be penalised, the
// request is refused before any output is written, and the caller runs the
// size tree search.
TEST(SquaresFewestTree, RequestsItCannotAnswerAreRefused) {
  const struct {
    double offset;
    int factor;  // the predictor made a factor, 0 for none
    int minnodesize;  // above 1: leaves may be penalised
  } cases[] = {{0.0, 2, 1}, {20.1, 0, 1}, {0.0, 0, 2}, {0.0, 0, 15}};
  for (const auto& c : cases) {
    Data d = step_response(40, 3, 8, c.offset, 0.0, 7);
    if (c.factor > 0) d.predtype[c.factor - 1] = 1;
    Options o;
    o.measurecode = 0;
    o.minnodesize = c.minnodesize;
    o.maxdepth = 4;
    o.maxsize = 5;
    o.boundh = 1e300;
    o.algotype = kSizeTree | kBelowBound;
    const Result r = run(d, o);
    EXPECT_EQ(r.status, dulmet::kRejectFewestLeaves) << c.offset << " " << c.minnodesize;
    EXPECT_EQ(r.risk, 0.0);
    for (double v : r.trees) EXPECT_EQ(v, 0.0);
  }
}

// A lower bound raised by a share of the risks passes over the split the
// tree search takes: the comparison must see the tree change.
TEST(SquaresFewestTree, PlantedBoundFaultIsCaught) {
  dulmet::PlantedFaults plant;
  plant.lower_bound_excess = 0.05;
  dulmet::PlantedFaultScope scope(plant);
  const Data d = step_response(40, 3, 8, 0.0, 0.3, 5);
  Options o;
  o.measurecode = 0;
  o.maxdepth = 4;
  int served = 0, unpenalised = 0;
  EXPECT_NE(difference(d, o, 10, served, unpenalised), "");
  EXPECT_GT(dulmet::planted_faults().applied, 0);
}
