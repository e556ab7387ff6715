// The size-limited searches without counters on ordered predictors with
// many tied values, where thresholds are searched in ranges and budgets of
// two leaves are scanned as parents of leaves at any depth: the same
// status, risks, risk and trees as counter mode, bit for bit, and a planted
// fault in the bounds between thresholds must show.
#include <gtest/gtest.h>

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

struct OrderedCase {
  int nobs, npred, values, classes, ndep, measure, maxdepth, maxsize, minnodesize;
  double minh;
};

// Ordered columns of few values; classes follow thresholds on the first
// two columns with one object in four relabelled, so that many splits and
// budget divisions come close and tie.
Data ordered_data(std::uint32_t seed, const OrderedCase& c) {
  DataRecipe r;
  r.nobs = c.nobs;
  r.npred = c.npred;
  r.values = c.values;
  r.classes = c.classes;
  r.ndep = c.ndep;
  r.measure = c.measure;
  Data d = make_data(seed, r);
  std::mt19937 rng(seed * 7919u);
  std::uniform_int_distribution<int> noise(0, 3), cls(1, c.classes);
  for (int k = 0; k < c.ndep; ++k)
    for (int o = 1; o <= c.nobs; ++o) {
      const int rule = (d.xat(o, 1) > c.values / 2) + (c.npred > 1 && d.xat(o, 2) > c.values / 3);
      if (o > c.classes && noise(rng) != 0) d.y[k * c.nobs + o - 1] = 1 + rule % c.classes;
      else if (o > c.classes) d.y[k * c.nobs + o - 1] = cls(rng);
    }
  return d;
}

const OrderedCase kCases[] = {
    // nobs npred values classes ndep measure D S minnode minh
    {40, 3, 4, 2, 1, 1, 4, 5, 1, 0.0},
    {60, 2, 12, 3, 1, 1, 4, 6, 1, 0.0},   // iris-like: few distinct values, many ties
    {50, 4, 3, 3, 1, 1, 5, 5, 1, 0.0},    // three values: most thresholds tie
    {45, 3, 20, 2, 1, 1, 3, 4, 1, 0.0},   // nearly distinct values
    {40, 3, 6, 2, 2, 1, 4, 5, 1, 0.0},    // two responses: a move weighs two
    {40, 3, 6, 3, 1, 3, 4, 5, 1, 0.0},    // expected risk
    {50, 3, 6, 2, 1, 1, 4, 5, 4, 0.0},    // penalised leaves
    {50, 3, 6, 3, 1, 1, 4, 5, 1, 0.15},   // homogeneity stops
    {30, 2, 8, 2, 1, 1, 6, 7, 1, 0.0},    // budgets beyond what the levels below hold
    {40, 3, 6, 2, 1, 1, 5, 3, 1, 0.0},    // two leaves, and three, far above the last level
    {40, 3, 6, 3, 1, 0, 4, 3, 1, 0.0},    // the same, sums of squares
};

// Algotypes 1 and 0: the tree search and the risk only; 5 and 4: the same
// for every size at once.
TEST(CounterFreeSizeOrdered, ManyTiedValuesMatchCounterMode) {
  std::uint32_t seed = 500;
  for (const OrderedCase& c : kCases)
    for (int repeat = 0; repeat < 3; ++repeat) {
      const Data d = ordered_data(++seed, c);
      Options o;
      o.measurecode = c.measure;
      o.maxdepth = c.maxdepth;
      o.maxsize = c.maxsize - repeat % 2;
      o.minnodesize = c.minnodesize;
      o.minh = c.minh;
      for (const int algotype : {0, 1, 4, 5}) {
        o.algotype = algotype;
        const Result want = run(d, o), got = without_counters(d, o);
        EXPECT_TRUE(same_outputs(got, want))
            << "seed " << seed << " algotype " << algotype << " n " << c.nobs << " values "
            << c.values << " S " << o.maxsize << " D " << o.maxdepth << " risk " << got.risk
            << " want " << want.risk;
        EXPECT_EQ(got.nn + got.ns + got.nst + got.nr + got.depth, 0) << "seed " << seed;
        if (HasFailure()) return;
      }
    }
}

// Bounds between thresholds one unit too high pass over thresholds that
// win: some answer must change.
TEST(CounterFreeSizeOrdered, PlantedThresholdBoundFaultChangesAnswers) {
  dulmet::PlantedFaults plant;
  plant.threshold_bound_excess = 1.0;
  for (const int algotype : {1, 5}) {
    int changed = 0;
    long applied = 0;
    std::uint32_t seed = 900;
    for (const OrderedCase& c : kCases) {
      if (c.measure != 1 || c.minnodesize > 1 || c.minh > 0.0) continue;
      const Data d = ordered_data(++seed, c);
      Options o;
      o.maxdepth = c.maxdepth;
      o.maxsize = c.maxsize;
      o.algotype = algotype;
      const Result want = run(d, o);
      dulmet::PlantedFaultScope scope(plant);
      changed += !same_outputs(want, without_counters(d, o));
      applied += dulmet::planted_faults().applied;
    }
    EXPECT_GT(applied, 0) << "algotype " << algotype;
    EXPECT_GT(changed, 0) << "algotype " << algotype;
  }
}

}  // namespace
}  // namespace dulmet_test
