// The accelerated searches against the literal recursion: every output,
// counter and hook call must agree bit for bit, for every switch setting.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "search/state.h"
#include "search/test_seams.h"
#include "support/problem.h"
#include "support/recording_hooks.h"

using namespace dulmet_test;

namespace {

// What one run leaves behind for comparison. The hook records are copied out of the shared
// recorder, because the next run resets it.
struct Observed {
  Result result;
  std::vector<Poll> polls;
  std::vector<int> nnl;
};

// Runs one search under the given switches. The recorder is reset first, so the polls and nnl
// values belong to this run alone.
Observed observe(const Data& d, const Options& o, const dulmet::Accelerations& a) {
  dulmet::AccelerationScope scope(a);
  recorder().reset();
  Observed seen;
  seen.result = run(d, o);
  seen.polls = recorder().polls;
  seen.nnl = recorder().nnl;
  return seen;
}

// Compares bytes, not values: 0.0 and -0.0 differ here although == calls them equal, and a NaN
// matches a NaN with the same bits.
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Outputs and final counters are checked with EXPECT, so one mismatch does not hide the others. An
// ASSERT failure leaves only this function, and the caller goes on to its next setting.
void expect_same(const Observed& literal, const Observed& fast, const std::string& what) {
  const Result &l = literal.result, &f = fast.result;
  EXPECT_EQ(l.status, f.status) << what;
  EXPECT_TRUE(same_bits(l.risks, f.risks)) << what << " risks " << l.risks[0] << " vs " << f.risks[0];
  EXPECT_TRUE(same_bits(l.trees, f.trees)) << what << " trees";
  EXPECT_TRUE(same_bits(l.tree, f.tree)) << what << " tree";
  EXPECT_EQ(l.nn, f.nn) << what;
  EXPECT_EQ(l.ns, f.ns) << what;
  EXPECT_EQ(l.nst, f.nst) << what;
  EXPECT_EQ(l.nr, f.nr) << what;
  EXPECT_EQ(l.depth, f.depth) << what;
  EXPECT_EQ(literal.nnl, fast.nnl) << what;
  // The loop below indexes both lists with the same t, so unequal lengths must end the comparison
  // here.
  ASSERT_EQ(literal.polls.size(), fast.polls.size()) << what;
  for (std::size_t t = 0; t < literal.polls.size(); ++t) {
    const Poll &a = literal.polls[t], &b = fast.polls[t];
    // Stops at the first poll that differs, which is the one that shows where the two searches
    // part.
    ASSERT_TRUE(a.kind == b.kind && a.i == b.i && a.j == b.j) << what << " poll " << t;
    // Hooks may read the counters: they must see what the literal search shows.
    ASSERT_TRUE(a.nn == b.nn && a.ns == b.ns && a.nst == b.nst && a.nr == b.nr &&
                a.depth == b.depth)
        << what << " counters at poll " << t << ": nn " << a.nn << " vs " << b.nn;
  }
}

// The recipe shapes the data, while minnodesize and minh are search options; they are kept apart
// because the tests copy them into Options.
struct Case {
  const char* name;
  DataRecipe recipe;
  int minnodesize;
  double minh;
};

// Measures 0, 1 and 3; ordered and categorical predictors; minimum node
// sizes and homogeneity thresholds that stop nodes.
const Case kCases[] = {
    {"classes, ordered", {14, 3, 0, 5, 3, 1, 3, 1}, 1, 0.0},
    {"classes, mixed", {16, 3, 1, 4, 4, 1, 2, 1}, 2, 0.0},
    {"classes, two columns", {12, 2, 1, 3, 3, 2, 3, 1}, 1, 0.1},
    {"regression, mixed", {13, 3, 1, 6, 3, 1, 2, 0}, 1, 0.0},
    {"regression, stops", {15, 2, 0, 8, 3, 2, 2, 0}, 3, 0.05},
    {"expected risk, mixed", {14, 3, 1, 4, 3, 1, 3, 3}, 1, 0.0},
    {"expected risk, stops", {12, 2, 1, 5, 4, 1, 2, 3}, 2, 0.2},
    {"two-valued classes", {40, 5, 0, 2, 3, 1, 2, 1}, 1, 0.0},
    {"two-valued expected risk", {30, 4, 0, 2, 3, 1, 3, 3}, 2, 0.0},
};

std::vector<dulmet::Accelerations> every_switch_setting() {
  std::vector<dulmet::Accelerations> all;
  // Each bit drives one switch: 5 turns on the leaf shortcut and the subtree cache without the
  // count kernel. 0 is left out because the literal run already serves as the reference.
  for (int bits = 1; bits < 8; ++bits) {
    dulmet::Accelerations a;
    a.leaf_shortcut = bits & 1;
    a.count_kernel = bits & 2;
    a.subtree_cache = bits & 4;
    all.push_back(a);
  }
  // Changes only the budget; the switches keep their defaults.
  dulmet::Accelerations tiny;  // a cache that fills up at once
  tiny.cache_budget_bytes = 4096;
  all.push_back(tiny);
  return all;
}

std::string describe(const Case& c, std::uint32_t seed, const Options& o) {
  return std::string(c.name) + " seed " + std::to_string(seed) + " algotype " +
         std::to_string(o.algotype) + " maxdepth " + std::to_string(o.maxdepth) + " maxsize " +
         std::to_string(o.maxsize);
}

// Runs the literal search once and holds it against eight settings, the seven switch combinations
// and the tiny cache. Each call therefore costs nine searches.
void compare_all_settings(const Data& d, const Options& o, const std::string& what) {
  const Observed literal = observe(d, o, dulmet::literal_only());
  for (const auto& a : every_switch_setting())
    expect_same(literal, observe(d, o, a),
                what + " switches " + std::to_string(a.leaf_shortcut) +
                    std::to_string(a.count_kernel) + std::to_string(a.subtree_cache));
}

}  // namespace

TEST(AcceleratedSearch, DepthSearchesMatchTheLiteralRecursion) {
  // The values are bit sets: 4 asks for the risks of all limits, 5 adds the trees, and 29 is 16 +
  // 8 + 4 + 1, several options at once.
  const int algotypes[] = {0, 1, 2, 4, 5, 8, 9, 29};
  for (const Case& c : kCases)
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
      // The data are built once per case and seed, so all algotypes and depths search the same
      // objects. Seed 2 with 14 objects gives 2 * 7919 + 14 = 15852.
      const Data d = make_data(seed * 7919 + c.recipe.nobs, c.recipe);
      for (int algotype : algotypes)
        for (int maxdepth = 1; maxdepth <= 5; ++maxdepth) {
          // A fresh Options for each combination keeps settings from carrying over.
          Options o;
          o.measurecode = c.recipe.measure;
          o.maxdepth = maxdepth;
          o.algotype = algotype;
          o.minnodesize = c.minnodesize;
          o.minh = c.minh;
          compare_all_settings(d, o, describe(c, seed, o));
        }
    }
}

TEST(AcceleratedSearch, SizeSearchesMatchTheLiteralRecursion) {
  // 2 is the bb search among the size-limited ones. The sorted algotypes 8 and 9 appear only in
  // the depth tests.
  const int algotypes[] = {0, 1, 2, 4, 5};
  for (const Case& c : kCases)
    for (std::uint32_t seed = 1; seed <= 2; ++seed) {
      const Data d = make_data(seed * 104729 + c.recipe.nobs, c.recipe);
      for (int algotype : algotypes)
        for (int maxsize = 1; maxsize <= 6; ++maxsize)
          for (int maxdepth : {3, 5}) {
            // The two depths let either limit bind. Three levels hold at most 4 leaves, so sizes 5
            // and 6 are cut by depth; five levels hold 16, so there the size limit counts. Size 1
            // makes the root a leaf.
            Options o;
            o.measurecode = c.recipe.measure;
            o.maxsize = maxsize;
            o.maxdepth = maxdepth;
            o.algotype = algotype;
            o.minnodesize = c.minnodesize;
            o.minh = c.minh;
            compare_all_settings(d, o, describe(c, seed, o));
          }
    }
}

// Deeper limits cache subtrees at several levels below the polled ones.
TEST(AcceleratedSearch, DeepSearchesMatchTheLiteralRecursion) {
  // Two or three values per ordered predictor keep the split indices few. The literal recursion
  // needs that at depths 6 and 7, since its work multiplies with each level.
  const DataRecipe recipes[] = {{28, 4, 0, 2, 3, 1, 2, 1}, {24, 3, 1, 3, 3, 1, 3, 1},
                            {22, 3, 1, 3, 3, 1, 2, 0}, {22, 3, 0, 2, 3, 1, 3, 3}};
  for (const DataRecipe& recipe : recipes) {
    const Data d = make_data(4242 + recipe.nobs, recipe);
    for (int algotype : {0, 1, 4, 5, 8, 9})
      for (int maxdepth : {6, 7}) {
        Options o;
        o.measurecode = recipe.measure;
        o.maxdepth = maxdepth;
        o.algotype = algotype;
        compare_all_settings(d, o, "deep depth algotype " + std::to_string(algotype));
      }
    for (int algotype : {0, 1, 2, 4, 5}) {
      // Both limits matter here: 7 leaves are far below the 32 that six levels can hold, yet a
      // fully lopsided tree of 7 leaves would need seven levels.
      Options o;
      o.measurecode = recipe.measure;
      o.maxdepth = 6;
      o.maxsize = 7;
      o.algotype = algotype;
      compare_all_settings(d, o, "deep size algotype " + std::to_string(algotype));
    }
  }
}

// Risk-only searches take any depth limit; nodes then stop by size alone.
TEST(AcceleratedSearch, DepthLimitsBeyondAnyRecordMatchTheLiteralRecursion) {
  const Data d = make_data(77, {12, 3, 1, 4, 3, 1, 2, 1});
  // No algotype here has bit 1 set: a tree output has room for 2^maxdepth - 1 nodes, which is out
  // of reach at depth 40.
  for (int algotype : {0, 4, 8})
    for (int maxdepth : {40, 70}) {
      Options o;
      o.maxdepth = maxdepth;
      o.algotype = algotype;
      // Both children of a split are non-empty, so the object count falls by at least one per
      // level. From 12 objects a path is down to 3 by level 10 at the latest, far above either
      // depth limit.
      o.minnodesize = 3;
      compare_all_settings(d, o, "depth limit " + std::to_string(maxdepth) + " algotype " +
                                     std::to_string(algotype));
    }
}

// With the interruption poll answering yes from some point on, the
// accelerated search stops where the literal one stops.
TEST(AcceleratedSearch, InterruptionsStopAtTheSamePoll) {
  const Data d = make_data(99, {20, 3, 1, 5, 3, 1, 3, 1});
  // The different thresholds let the search get further before the poll says yes, so stops fall at
  // different stages of the recursion.
  for (int algotype : {0, 1, 4, 5, 8, 9})
    for (long after : {0L, 3L, 40L}) {
      Options o;
      o.maxdepth = 5;
      o.algotype = algotype;
      // Repeats observe() with one step added: interrupt_after has to be set between the reset and
      // the run, and observe() leaves no room for that.
      auto interrupted = [&](const dulmet::Accelerations& a) {
        dulmet::AccelerationScope scope(a);
        recorder().reset();
        recorder().interrupt_after = after;
        Observed seen;
        seen.result = run(d, o);
        seen.polls = recorder().polls;
        seen.nnl = recorder().nnl;
        return seen;
      };
      // expect_same also requires poll lists of equal length, so an accelerated search that stops
      // one poll early or late fails.
      expect_same(interrupted(dulmet::literal_only()), interrupted(dulmet::Accelerations{}),
                  "algotype " + std::to_string(algotype) + " after " + std::to_string(after));
    }
}

// The kernels' size thresholds forced either way, and a cache hash under
// which every key collides (only the stored object lists tell entries
// apart): the accelerated searches must still match the literal recursion.
// With the count tables never taken, class counts of ordered predictors
// come from one pass per value; wide value ranges make "always" differ
// from the thresholds.
TEST(AcceleratedSearch, ForcedKernelPathsAndCollidingHashesMatchTheLiteralRecursion) {
  struct Forced {
    const char* name;
    dulmet::Accelerations switches;
  };
  // Each entry changes only the fields named here and keeps the default switches, so a failure
  // points to one forced path.
  std::vector<Forced> forced(3);
  forced[0].name = "kernel paths always";
  forced[0].switches.count_tables = dulmet::KernelPath::always;
  forced[0].switches.subset_sweeps = dulmet::KernelPath::always;
  forced[1].name = "kernel paths never";
  forced[1].switches.count_tables = dulmet::KernelPath::never;
  forced[1].switches.subset_sweeps = dulmet::KernelPath::never;
  forced[2].name = "colliding hash";
  forced[2].switches.colliding_cache_hash = true;
  // The wide cases draw from 300 and 200 values for only 20 and 18 objects. Many indices inside a
  // node's range then match no object, and the partition rejects them.
  const Case cases[] = {
      {"classes, wide values", {20, 3, 1, 300, 4, 1, 3, 1}, 1, 0.0},
      {"classes, two columns", {16, 3, 1, 6, 3, 2, 3, 1}, 2, 0.0},
      {"expected risk, wide values", {18, 3, 0, 200, 3, 1, 3, 3}, 1, 0.0},
      {"regression, categorical", {16, 2, 2, 6, 5, 1, 2, 0}, 1, 0.0},
      {"regression, two columns", {14, 3, 1, 5, 4, 2, 2, 0}, 2, 0.0},
  };
  struct Search {
    int algotype, maxdepth, maxsize;
  };
  // Columns are algotype, maxdepth, maxsize. The first six rows have maxsize 0 and run depth
  // searches; the last five limit the tree to 5 leaves within four levels, which could hold 8.
  const Search searches[] = {{0, 4, 0}, {1, 4, 0}, {4, 4, 0}, {5, 4, 0}, {8, 4, 0}, {9, 4, 0},
                             {0, 4, 5}, {1, 4, 5}, {2, 4, 5}, {4, 4, 5}, {5, 4, 5}};
  for (const Case& c : cases) {
    const Data d = make_data(31337 + c.recipe.nobs, c.recipe);
    for (const Search& s : searches) {
      Options o;
      o.measurecode = c.recipe.measure;
      o.algotype = s.algotype;
      o.maxdepth = s.maxdepth;
      o.maxsize = s.maxsize;
      o.minnodesize = c.minnodesize;
      // One literal run serves all three forced settings, since it depends on none of them.
      const Observed literal = observe(d, o, dulmet::literal_only());
      for (const Forced& f : forced)
        expect_same(literal, observe(d, o, f.switches),
                    describe(c, 31337, o) + " " + f.name);
    }
  }
}

// Ordered codes spread far wider than a node's object count, negative ones
// too: parents of leaves count classes in one sweep in value order.
TEST(AcceleratedSearch, WideCodeRangesMatchTheLiteralRecursion) {
  const DataRecipe recipes[] = {{30, 3, 0, 12, 3, 1, 3, 1}, {24, 3, 1, 9, 3, 2, 2, 1},
                                {26, 2, 0, 10, 3, 1, 3, 3}, {20, 3, 0, 8, 3, 1, 2, 0}};
  for (const DataRecipe& recipe : recipes) {
    Data d = make_data(31337 + recipe.nobs, recipe);
    // Only ordered predictors are stretched, as categories must stay within 1..32 to work as mask
    // bits. The map is strictly increasing, so order and ties survive: in predictor 1, values 5
    // and 6 become -315 and -278, leaving 36 unused integers between them.
    for (int i = 1; i <= d.npred; ++i)
      if (d.predtype[i - 1] == 0)
        for (int o = 1; o <= d.nobs; ++o) d.xat(o, i) = d.xat(o, i) * 37.0 - 500.0 * i;
    for (int algotype : {0, 1, 4, 5, 8, 9})
      for (int maxdepth : {2, 3, 4}) {
        Options o;
        o.measurecode = recipe.measure;
        o.maxdepth = maxdepth;
        o.algotype = algotype;
        // At depth 3 nodes of up to 4 objects stay leaves, so the minimum size also stops nodes
        // above the depth limit; at depths 2 and 4 it stops only single objects.
        o.minnodesize = maxdepth == 3 ? 4 : 1;
        compare_all_settings(d, o, "wide codes algotype " + std::to_string(algotype) +
                                       " maxdepth " + std::to_string(maxdepth));
      }
    // The size searches get the same stretched data, with 5 leaves allowed out of the 8 that four
    // levels can hold.
    for (int algotype : {0, 1, 2, 4, 5}) {
      Options o;
      o.measurecode = recipe.measure;
      o.maxdepth = 4;
      o.maxsize = 5;
      o.algotype = algotype;
      compare_all_settings(d, o, "wide codes size algotype " + std::to_string(algotype));
    }
  }
}
