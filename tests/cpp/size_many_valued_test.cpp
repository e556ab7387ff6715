// The size-limited searches without counters on ordered predictors of many
// values, where nodes two levels above the last with three or four leaves
// are solved from their value orders: the same status, risks, risk and
// trees as counter mode, bit for bit, for every measure, with budget
// divisions and thresholds that tie, penalised leaves and homogeneity stops.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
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

struct ManyValuedCase {
  int nobs, npred, values, classes, ndep, measure, maxdepth, maxsize, minnodesize;
  double minh;
  int flip;  // one object in `flip` gets a random class (1: every object)
  // Sums of squares: 0 for whole-number responses as above, else real
  // responses this far from zero, so that one-pass risks round.
  double offset;
  int repeats;
};

// Columns of many values; classes (or, for sums of squares, whole-number
// responses) follow a threshold on the first column and one on the second,
// with some objects relabelled at random, so that children's best splits,
// and the two divisions of three leaves, often cost the same.
Data many_valued(std::uint32_t seed, const ManyValuedCase& c) {
  DataRecipe r;
  r.nobs = c.nobs;
  r.npred = c.npred;
  r.values = c.values;
  r.classes = c.classes;
  r.ndep = c.ndep;
  r.measure = c.measure;
  Data d = make_data(seed, r);
  if (c.offset != 0.0) {
    for (double& y : d.y) y += c.offset;
    return d;
  }
  std::mt19937 rng(seed * 104729u);
  std::uniform_int_distribution<int> flip(0, c.flip - 1), cls(1, c.classes);
  for (int k = 0; k < c.ndep; ++k)
    for (int o = 1; o <= c.nobs; ++o) {
      if (o <= c.classes) continue;  // keeps every class present
      const int rule = (d.xat(o, 1) > c.values / 2) + 2 * (d.xat(o, 2) > c.values / 3);
      d.y[k * c.nobs + o - 1] = flip(rng) == 0 ? cls(rng) : 1 + rule % c.classes;
    }
  return d;
}

const ManyValuedCase kCases[] = {
    // nobs npred values classes ndep measure D S minnode minh flip offset repeats
    // (D counts node levels: D 4 has three split levels, so a root of four
    // leaves hands three to a child two levels above the last)
    {60, 3, 40, 2, 1, 1, 4, 4, 1, 0.0, 4, 0.0, 4},
    {60, 3, 40, 3, 1, 1, 3, 3, 1, 0.0, 3, 0.0, 4},    // three leaves at a root two levels up
    {80, 3, 60, 3, 1, 1, 4, 5, 1, 0.0, 3, 0.0, 4},
    {24, 3, 24, 2, 1, 1, 4, 4, 1, 0.0, 1, 0.0, 4},     // labels at random: ties everywhere
    {16, 2, 16, 2, 1, 1, 4, 4, 1, 0.0, 1, 0.0, 150},   // small: ties reach the tree returned
    {20, 2, 20, 2, 1, 1, 4, 5, 1, 0.0, 1, 0.0, 60},
    {16, 3, 16, 3, 1, 3, 4, 4, 1, 0.0, 1, 0.0, 40},
    {24, 3, 24, 3, 1, 1, 5, 6, 1, 0.0, 1, 0.0, 4}, 
    {40, 3, 40, 2, 1, 1, 5, 6, 1, 0.0, 4, 0.0, 4},     // four leaves two levels above the last
    {60, 3, 40, 2, 2, 1, 4, 5, 1, 0.0, 3, 0.0, 4},     // two responses
    {60, 3, 40, 3, 1, 3, 4, 4, 1, 0.0, 3, 0.0, 4},     // expected risk
    {30, 3, 30, 3, 1, 3, 5, 6, 1, 0.0, 1, 0.0, 4},
    {60, 3, 40, 2, 1, 1, 4, 4, 6, 0.0, 3, 0.0, 4},     // penalised leaves
    {36, 3, 36, 3, 1, 3, 5, 5, 5, 0.0, 3, 0.0, 4},
    {60, 3, 40, 3, 1, 1, 4, 5, 1, 0.1, 3, 0.0, 4},     // homogeneity stops
    {50, 3, 40, 4, 1, 0, 4, 4, 1, 0.0, 3, 0.0, 4},     // sums of squares
    {30, 3, 30, 3, 1, 0, 5, 5, 3, 0.0, 1, 0.0, 4},
    {40, 3, 40, 2, 1, 0, 4, 4, 1, 0.0, 1, 1.0, 6},    // real responses
    {30, 3, 30, 2, 2, 0, 4, 5, 4, 0.0, 1, 1.0, 4},
    {40, 3, 40, 2, 1, 0, 4, 4, 1, 0.0, 1, 1e9, 6},     // one-pass risks round, some below zero
    // More leaves than the levels hold: a root of four two levels above the
    // last, and children of three one level above it.
    {40, 3, 40, 2, 1, 1, 3, 4, 1, 0.0, 1, 0.0, 10},
    {40, 3, 40, 3, 1, 3, 3, 4, 1, 0.0, 3, 0.0, 6},
    {40, 3, 40, 2, 1, 1, 3, 4, 5, 0.0, 3, 0.0, 6},
    {40, 3, 40, 2, 1, 0, 3, 4, 1, 0.0, 1, 1.0, 6},
    {30, 3, 30, 2, 1, 0, 3, 4, 4, 0.0, 1, 1.0, 6},
};

// Algotypes 1 and 0: the tree search and the risk only.
TEST(CounterFreeSizeManyValued, MatchesCounterMode) {
  std::uint32_t seed = 7100;
  for (const ManyValuedCase& c : kCases)
    for (int repeat = 0; repeat < c.repeats; ++repeat) {
      const Data d = many_valued(++seed, c);
      Options o;
      o.measurecode = c.measure;
      o.maxdepth = c.maxdepth;
      o.maxsize = c.maxsize - repeat % 2;
      o.minnodesize = c.minnodesize;
      o.minh = c.minh;
      for (const int algotype : {1, 0}) {
        o.algotype = algotype;
        const Result want = run(d, o);
        Options bit64 = o;
        bit64.algotype |= kCounterFreeBit;
        const Result got = run(d, bit64);
        EXPECT_TRUE(same_outputs(got, want))
            << "seed " << seed << " algotype " << algotype << " measure " << c.measure << " n "
            << c.nobs << " S " << o.maxsize << " D " << o.maxdepth << " risk " << got.risk
            << " want " << want.risk;
        if (HasFailure()) return;
      }
    }
}

// Algotypes 5 and 4: every size up to the limit, with trees and risks only.
// Their entries take the first strictly best split in their own order, the
// left child's budget falling, and keep the smaller size's entry on a tie.
TEST(CounterFreeSizeManyValued, EverySizeMatchesCounterMode) {
  std::uint32_t seed = 8100;
  for (const ManyValuedCase& c : kCases)
    for (int repeat = 0; repeat < c.repeats; ++repeat) {
      const Data d = many_valued(++seed, c);
      Options o;
      o.measurecode = c.measure;
      o.maxdepth = c.maxdepth;
      o.maxsize = c.maxsize - repeat % 2;
      o.minnodesize = c.minnodesize;
      o.minh = c.minh;
      for (const int algotype : {5, 4}) {
        o.algotype = algotype;
        const Result want = run(d, o);
        Options bit64 = o;
        bit64.algotype |= kCounterFreeBit;
        const Result got = run(d, bit64);
        EXPECT_TRUE(same_outputs(got, want))
            << "seed " << seed << " algotype " << algotype << " measure " << c.measure << " n "
            << c.nobs << " S " << o.maxsize << " D " << o.maxdepth;
        if (HasFailure()) return;
      }
    }
}

// Bounds between thresholds one unit too high pass over thresholds that
// win at three-leaf nodes: some answer must change.
TEST(CounterFreeSizeManyValued, PlantedThresholdBoundFaultChangesAnswers) {
  dulmet::PlantedFaults plant;
  plant.threshold_bound_excess = 1.0;
  int changed = 0;
  long applied = 0;
  std::uint32_t seed = 9100;
  for (const ManyValuedCase& c : kCases) {
    if (c.measure != 1 || c.minnodesize > 1 || c.minh > 0.0 || c.maxsize != 4) continue;
    const Data d = many_valued(++seed, c);
    Options o;
    o.maxdepth = c.maxdepth;
    o.maxsize = 3;
    o.algotype = 1;
    const Result want = run(d, o);
    o.algotype |= kCounterFreeBit;
    dulmet::PlantedFaultScope scope(plant);
    changed += !same_outputs(want, run(d, o));
    applied += dulmet::planted_faults().applied;
  }
  EXPECT_GT(applied, 0);
  EXPECT_GT(changed, 0);
}

}  // namespace
}  // namespace dulmet_test
