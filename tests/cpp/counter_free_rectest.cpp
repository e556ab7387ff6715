// Requests with algotype bit 64 ("counters not needed") against the same
// requests without it: status, risks, risk, trees and tree must agree bit
// for bit, and under the bit the counters stay at the driver's presets.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "search/algotype.h"
#include "search/test_seams.h"
#include "support/output_diff.h"
#include "support/random_request.h"
#include "support/recording_hooks.h"

using namespace dulmet_test;

namespace {

struct Observed {
  Result result;
  int reports = 0;
  std::vector<int> nnl;  // as the final report received it
};

Observed observe(const Data& d, Options o) {
  recorder().reset();
  Observed seen;
  seen.result = run(d, o);
  seen.reports = recorder().reports;
  seen.nnl = recorder().nnl;
  return seen;
}

struct Sweep {
  std::vector<std::string> differences;  // each with its request
  int negative_risks = 0;                // requests whose first risk rounded below zero
};

// Empty when the request gives the same outputs with and without the bit
// and the counters under the bit are the presets; else what differs.
std::string counter_free_difference(const RandomRequest& r, Sweep& sweep) {
  const Observed counting = observe(r.data, r.options);
  Options flagged = r.options;
  flagged.algotype |= dulmet::kCounterFreeBit;
  const Observed free = observe(r.data, flagged);
  sweep.negative_risks += counting.result.risks[0] < 0.0;
  if (std::string d = first_output_difference(counting.result, free.result); !d.empty()) return d;
  if (counting.reports != free.reports) return "reports " + std::to_string(free.reports);
  if (std::string d = counters_off_preset(free.result); !d.empty()) return "counters " + d;
  for (std::size_t level = 0; level < free.nnl.size(); ++level)
    if (free.nnl[level] != 0) return "nnl[" + std::to_string(level) + "] = " + std::to_string(free.nnl[level]);
  return {};
}

using Generator = std::function<RandomRequest(std::mt19937&)>;

// Whether the tree splits a node on an unordered predictor.
bool splits_a_factor(const RandomRequest& r, const Result& x) {
  for (int k = 0; k < x.nnodes; ++k) {
    const int predictor = static_cast<int>(x.tree[k]);
    if (predictor >= 1 && predictor <= r.data.npred && r.data.predtype[predictor - 1] == 1) return true;
  }
  return false;
}

// Runs `count` random requests from `seed`, keeping at most `keep` differences.
Sweep sweep(std::uint32_t seed, int count, std::size_t keep, Generator next = random_request,
            int* factor_trees = nullptr) {
  std::mt19937 rng(seed);
  Sweep s;
  for (int t = 0; t < count && s.differences.size() < keep; ++t) {
    const RandomRequest r = next(rng);
    if (std::string d = counter_free_difference(r, s); !d.empty())
      s.differences.push_back("case " + std::to_string(t) + " (" + r.description + "): " + d);
    if (factor_trees && (r.options.algotype & 5) == 1)
      *factor_trees += splits_a_factor(r, observe(r.data, r.options).result);
  }
  return s;
}

constexpr std::uint32_t kSeed = 20261223;
constexpr int kCases = 500;
}  // namespace

TEST(CounterFree, RandomRequestsMatchTheCountingSearches) {
  const Sweep s = sweep(kSeed, kCases, 10);
  for (const std::string& d : s.differences) ADD_FAILURE() << d;
  EXPECT_GT(s.negative_risks, 0) << "no sum of squares rounded below zero";
}

// Misclassification and expected risk (priors and losses) on ordered
// predictors of many values and of few (tied thresholds), two to four
// classes, two and three split levels, every depth-limited kind; node sizes
// and homogeneity stops now and then, which keep the ranges.
static RandomRequest random_ordered_request(std::mt19937& rng) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  DataRecipe recipe;
  recipe.nobs = pick(12, 90);
  recipe.npred = pick(1, 4);
  recipe.values = pick(0, 2) == 0 ? pick(3, 6) : recipe.nobs;
  recipe.classes = pick(2, 4);
  recipe.measure = pick(0, 2) == 0 ? 3 : 1;
  RandomRequest r;
  r.data = make_data(static_cast<std::uint32_t>(rng()), recipe);
  Options& o = r.options;
  o.measurecode = recipe.measure;
  o.maxdepth = pick(3, 4);
  const int kinds[] = {0, 1, 4, 5};
  o.algotype = kinds[pick(0, 3)];
  o.minnodesize = pick(0, 5) == 0 ? pick(2, 4) : pick(0, 1);
  o.minh = pick(0, 5) == 0 ? 0.1 : 0.0;
  r.description = "measure " + std::to_string(recipe.measure) + " n " + std::to_string(recipe.nobs) + " p " + std::to_string(recipe.npred) +
                  " values " + std::to_string(recipe.values) + " classes " +
                  std::to_string(recipe.classes) + " D " + std::to_string(o.maxdepth) +
                  " algotype " + std::to_string(o.algotype) + " minnode " +
                  std::to_string(o.minnodesize) + " minh " + std::to_string(o.minh);
  return r;
}

// Two levels above the leaves every threshold scored (misclassification) or
// bounded (expected risk) by the crossing sweep, whatever the node's size;
// none; and range searches that run over a budget of the children's sweeps
// and cross their predictor again, at once (0) or part way: each for every
// request.
TEST(CounterFree, OrderedThresholdsMatchOnEverySweepPath) {
  using dulmet::KernelPath;
  const struct {
    KernelPath path;
    std::int64_t budget;
  } rows[] = {{KernelPath::always, -1}, {KernelPath::never, -1}, {KernelPath::by_size, 0},
              {KernelPath::by_size, 400}};
  for (const auto& row : rows) {
    dulmet::Accelerations a = dulmet::accelerations();
    a.crossing_sweeps = row.path;
    a.crossing_budget = row.budget;
    dulmet::AccelerationScope scope(a);
    const Sweep s = sweep(kSeed + 5, 240, 10, random_ordered_request);
    for (const std::string& d : s.differences)
      ADD_FAILURE() << "path " << static_cast<int>(row.path) << " budget " << row.budget << ": " << d;
  }
}

// Caches that hold nothing, or run out of room after a few entries, cost
// only time: every output stays the same. So does a cache that turns away
// the results of two levels early while it keeps the deeper ones.
TEST(CounterFree, SmallCachesGiveTheSameOutputs) {
  const std::size_t usual = dulmet::accelerations().two_level_cache_bytes;
  const std::size_t ample = std::size_t{256} << 20;
  const struct {
    std::size_t budget, two_level;
  } cases[] = {{0, usual}, {2000, usual}, {std::size_t{1} << 15, usual}, {ample, 0}, {ample, 2000}};
  for (const auto& c : cases) {
    dulmet::Accelerations a = dulmet::accelerations();
    a.cache_budget_bytes = c.budget;
    a.two_level_cache_bytes = c.two_level;
    dulmet::AccelerationScope scope(a);
    const Sweep s = sweep(kSeed + 2, kCases / 2, 10);
    for (const std::string& d : s.differences)
      ADD_FAILURE() << "budget " << c.budget << ", two levels " << c.two_level << ": " << d;
  }
}

// The comparison must see a change in any one output, down to the last bit.
TEST(CounterFree, ComparisonSeesEveryOutputChange) {
  std::mt19937 rng(kSeed);
  RandomRequest r;
  do r = random_request(rng);
  while ((r.options.algotype & 3) != 1 || r.options.maxsize != 0 || r.data.npred == 0 || r.data.nobs < 8);
  const Result base = observe(r.data, r.options).result;
  ASSERT_EQ(first_output_difference(base, base), "");
  ASSERT_GT(base.tree.size(), 5u);
  const struct {
    const char* field;
    void (*change)(Result&);
  } changes[] = {
      {"status", [](Result& x) { x.status = 1; }},
      {"risks", [](Result& x) { x.risks.back() = std::nextafter(x.risks.back(), 1e300); }},
      {"risk", [](Result& x) { x.risk = -x.risk; }},
      {"trees", [](Result& x) { x.trees[x.trees.size() / 2] += 1.0; }},
      {"tree", [](Result& x) { x.tree[1] = x.tree[1] == 2.0 ? 3.0 : 2.0; }},  // the left child's predictor
      {"tree", [](Result& x) { x.tree.pop_back(); }},
  };
  for (const auto& c : changes) {
    Result changed = base;
    c.change(changed);
    EXPECT_EQ(first_output_difference(base, changed).rfind(c.field, 0), 0u) << c.field;
  }
  Result counted;
  counted.nst = 1;
  EXPECT_EQ(counters_off_preset(counted), "nst = 1 ");
  EXPECT_EQ(counters_off_preset(Result{}), "");
}

// A planted fault in the bounds of the counter-free searches must show up
// as a difference; an engine reports through `applied` that it acted on it.
TEST(CounterFree, PlantedBoundFaultsAreCaught) {
  const dulmet::PlantedFaults plants[] = {{1.0, 0.0, 0}, {0.0, 1.0, 0}};
  for (const auto& plant : plants) {
    dulmet::PlantedFaultScope scope(plant);
    const std::vector<std::string> found = sweep(kSeed, kCases / 3, 1).differences;
    if (dulmet::planted_faults().applied == 0) {
      EXPECT_TRUE(found.empty()) << found.front();
      GTEST_SKIP() << "no search acts on planted faults";
    }
    EXPECT_FALSE(found.empty()) << "excess " << plant.lower_bound_excess << " deficit "
                                << plant.upper_bound_deficit << ", applied " << dulmet::planted_faults().applied;
  }
}

// Unordered predictors of many categories, few objects each, absent and
// twin categories: the subset walk must find the first best subset.
// Two levels above the leaves the subsets are solved from pairs of the
// children's trees or walked, by size: each way for every request too.
TEST(CounterFree, FactorRequestsMatchTheCountingSearches) {
  using dulmet::KernelPath;
  for (KernelPath path : {KernelPath::by_size, KernelPath::always, KernelPath::never}) {
    dulmet::Accelerations a = dulmet::accelerations();
    a.subset_pairs = path;
    dulmet::AccelerationScope scope(a);
    int factor_trees = 0;
    const Sweep s = sweep(kSeed + 1, kCases, 10, random_factor_request, &factor_trees);
    for (const std::string& d : s.differences) ADD_FAILURE() << "path " << static_cast<int>(path) << ": " << d;
    EXPECT_GT(factor_trees, 20) << "few trees split on a factor";
  }
}

// Factors of more categories beside ordered predictors with tied values, at
// two and three split levels: the two-level nodes split on the factor with
// children split on either kind, and children of ordered splits split on
// the factor; whole-number misclassification and every measure, with and
// without node-size limits and homogeneity stops.
TEST(CounterFree, FactorsBesideOrderedPredictorsMatchTheCountingSearches) {
  FactorRange two;
  two.categories[0] = 7, two.categories[1] = 10;
  two.ordered[0] = 1, two.ordered[1] = 3;
  two.depths[0] = two.depths[1] = 3;
  two.work_cap = 4e8;
  two.whole_numbers = true;
  FactorRange three = two;
  three.few_categories[0] = 3, three.few_categories[1] = 4;
  three.categories[0] = 5, three.categories[1] = 7;
  three.objects[0] = 12, three.objects[1] = 30;
  three.depths[0] = three.depths[1] = 4;
  FactorRange any_measure = two;
  any_measure.whole_numbers = false;
  // Factors of so many categories that the subsets' sides at two levels are
  // bounded by their categories' optima, alone and two together.
  FactorRange many = two;
  many.categories[0] = 11, many.categories[1] = 14;
  many.objects[0] = 30, many.objects[1] = 80;
  FactorRange many_any_measure = many;
  many_any_measure.whole_numbers = false;
  const struct {
    const char* what;
    FactorRange range;
    int cases;
  } rows[] = {{"two levels", two, 80},
              {"three levels", three, 80},
              {"any measure", any_measure, 60},
              {"many categories", many, 60},
              {"many categories, any measure", many_any_measure, 60}};
  for (const auto& row : rows) {
    int factor_trees = 0;
    const Sweep s = sweep(kSeed + 2, row.cases, 10,
                          [&](std::mt19937& rng) { return random_factor_request_within(rng, row.range); },
                          &factor_trees);
    for (const std::string& d : s.differences) ADD_FAILURE() << row.what << ": " << d;
    EXPECT_GT(factor_trees, row.cases / 8) << row.what << ": few trees split on a factor";
  }
}

// A subset bound raised by a planted excess passes over subsets that win.
TEST(CounterFree, PlantedSubsetBoundFaultIsCaught) {
  dulmet::PlantedFaults plant;
  plant.subset_bound_excess = 1.0;
  dulmet::PlantedFaultScope scope(plant);
  const std::vector<std::string> found = sweep(kSeed + 1, kCases / 3, 1, random_factor_request).differences;
  EXPECT_GT(dulmet::planted_faults().applied, 0) << "no subset walk read the fault";
  EXPECT_FALSE(found.empty()) << "applied " << dulmet::planted_faults().applied;
}

// At two levels, bounds of a subset split's sides from the optima of their
// categories alone and two together, raised by a planted excess, pass over
// subsets that win.
TEST(CounterFree, PlantedCategoryPartsBoundFaultIsCaught) {
  FactorRange many;
  many.few_categories[0] = many.categories[0] = 11;
  many.few_categories[1] = many.categories[1] = 14;
  many.ordered[0] = 1, many.ordered[1] = 2;
  many.objects[0] = 30, many.objects[1] = 60;
  many.depths[0] = many.depths[1] = 3;
  many.work_cap = 4e8;
  many.whole_numbers = true;
  dulmet::PlantedFaults plant;
  plant.union_bound_excess = 1.0;
  dulmet::PlantedFaultScope scope(plant);
  const std::vector<std::string> found =
      sweep(kSeed + 4, 40, 1, [&](std::mt19937& rng) { return random_factor_request_within(rng, many); })
          .differences;
  EXPECT_GT(dulmet::planted_faults().applied, 0) << "no two-level subset walk read the fault";
  EXPECT_FALSE(found.empty()) << "applied " << dulmet::planted_faults().applied;
}

// Ordered predictors of many values in near-twin columns (a copy with a few
// values redrawn), so that children of two-level nodes find their best
// splits on one predictor and then another, close behind: the children's
// sweeps, which take the predictor of the last best first, must still see
// every predictor once.
TEST(CounterFree, NearTwinOrderedPredictorsMatchTheCountingSearches) {
  const struct {
    int classes, maxdepth, most_objects;
  } rows[] = {{2, 3, 60}, {2, 4, 40}, {3, 3, 60}, {4, 4, 36}};
  for (const auto& row : rows) {
    auto next = [&](std::mt19937& rng) {
      RandomRequest r;
      DataRecipe recipe;
      recipe.nobs = std::uniform_int_distribution<int>(12, row.most_objects)(rng);
      recipe.npred = std::uniform_int_distribution<int>(3, 5)(rng);
      recipe.values = std::uniform_int_distribution<int>(recipe.nobs / 3, recipe.nobs)(rng);
      recipe.classes = row.classes;
      r.data = make_data(rng(), recipe);
      std::uniform_int_distribution<int> object(1, recipe.nobs), value(1, recipe.values);
      for (int i = 2; i <= recipe.npred; ++i) {
        const int twin = std::uniform_int_distribution<int>(1, i - 1)(rng);
        for (int o = 1; o <= recipe.nobs; ++o) r.data.xat(o, i) = r.data.xat(o, twin);
        for (int k = std::uniform_int_distribution<int>(0, 3)(rng); k > 0; --k)
          r.data.xat(object(rng), i) = value(rng);
      }
      r.options.maxdepth = row.maxdepth;
      r.options.algotype = 1 | (1 << dulmet::kThreadsShift);
      r.description = std::to_string(recipe.nobs) + " objects, " + std::to_string(recipe.npred) +
                      " near-twin predictors of " + std::to_string(recipe.values) + " values";
      return r;
    };
    const Sweep s = sweep(kSeed + 3, 120, 10, next);
    for (const std::string& d : s.differences)
      ADD_FAILURE() << row.classes << " classes, maxdepth " << row.maxdepth << ": " << d;
  }
}

// Bounds of subset splits' sides at three or more levels, summed from their
// categories' optima, raised by a planted excess pass over subsets that win.
TEST(CounterFree, PlantedUnionBoundFaultIsCaught) {
  FactorRange three;
  three.few_categories[0] = 3, three.few_categories[1] = 5;
  three.categories[0] = 5, three.categories[1] = 8;
  three.objects[0] = 16, three.objects[1] = 40;
  three.depths[0] = three.depths[1] = 4;
  three.work_cap = 4e8;
  three.whole_numbers = true;
  dulmet::PlantedFaults plant;
  plant.union_bound_excess = 1.0;
  dulmet::PlantedFaultScope scope(plant);
  const std::vector<std::string> found =
      sweep(kSeed + 3, 40, 1, [&](std::mt19937& rng) { return random_factor_request_within(rng, three); })
          .differences;
  EXPECT_GT(dulmet::planted_faults().applied, 0) << "no subset split read the fault";
  EXPECT_FALSE(found.empty()) << "applied " << dulmet::planted_faults().applied;
}
