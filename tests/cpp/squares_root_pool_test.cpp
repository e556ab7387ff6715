// The root splits the sums-of-squares pool leaves out: a predictor whose
// splits an earlier predictor's already make.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "counter_free/split_copies.h"
#include "counter_free/squares_data.h"
#include "counter_free/squares_root_pool.h"
#include "search/algotype.h"
#include "support/output_diff.h"
#include "support/problem.h"
#include "support/root_chunks.h"

namespace dulmet_test {
namespace {

using dulmet::counter_free::SquaresData;

// Columns of split-space values, one vector a predictor.
std::vector<unsigned char> repeats_of(const std::vector<std::vector<int>>& columns) {
  std::vector<int> values;
  for (const auto& col : columns) values.insert(values.end(), col.begin(), col.end());
  SquaresData d;
  d.n = static_cast<int>(columns[0].size());
  d.p = static_cast<int>(columns.size());
  d.values = values.data();
  dulmet::counter_free::fill_value_orders(values.data(), d.n, d.p, d.order);
  dulmet::counter_free::mark_copies(d);
  return d.copies;
}

TEST(SquaresRootSplits, RepeatsOfAnEarlierOneSplitAreMarked) {
  const struct {
    const char* what;
    std::vector<std::vector<int>> columns;
    std::vector<unsigned char> repeats;
  } cases[] = {
      {"a copy", {{1, 2, 1, 2, 2}, {1, 2, 1, 2, 2}}, {0, 1}},
      {"a copy in other values", {{1, 2, 1, 2, 2}, {3, 7, 3, 7, 7}}, {0, 1}},
      {"the sides swapped", {{1, 2, 1, 2, 2}, {2, 1, 2, 1, 1}}, {0, 1}},
      {"one object apart", {{1, 2, 1, 2, 2}, {1, 2, 2, 2, 2}}, {0, 0}},
      {"a copy after another split", {{1, 2, 1, 2, 2}, {1, 1, 2, 2, 1}, {2, 1, 2, 1, 1}}, {0, 0, 1}},
      {"three values: more splits than one", {{1, 2, 1, 2, 2}, {1, 2, 1, 3, 3}}, {0, 0}},
      {"a one-split copy of neither", {{1, 2, 1, 3, 3}, {1, 2, 1, 2, 2}}, {0, 0}},
      {"a constant", {{1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}}, {0, 0}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(repeats_of(c.columns), c.repeats) << c.what;
}

// A response of two predictors' sides (`signal` a and b, the rest noise):
// trees of risk 0 from two split levels on, under most root splits.
Data two_signals(int values, int npred, int a, int b, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Data d;
  d.nobs = 60;
  d.npred = npred;
  d.predtype.assign(npred, 0);
  d.x.assign(static_cast<std::size_t>(d.nobs) * npred, 0.0);
  d.y.assign(d.nobs, 0.0);
  const int half = values / 2;
  for (int o = 1; o <= d.nobs; ++o) {
    for (int i = 1; i <= npred; ++i) d.xat(o, i) = 1 + static_cast<int>(rng() % values);
    d.y[o - 1] = 3.0 * (d.xat(o, a + 1) > half) + (d.xat(o, b + 1) > half);
  }
  return d;
}

// Root splits reaching risk 0 before and after the root split one level
// down: the first is the answer, and the tasks after one that reached 0
// stop.
TEST(SquaresRootSplits, RiskZeroOnThreadsKeepsTheFirstSplit) {
  const struct {
    int values, npred, a, b, maxdepth, algotype;
  } cases[] = {
      {2, 8, 6, 7, 4, 1}, {2, 8, 0, 5, 4, 5}, {2, 12, 9, 3, 5, 1}, {5, 6, 4, 5, 4, 1}, {5, 6, 1, 2, 4, 5},
  };
  for (const auto& c : cases) {
    const Data d = two_signals(c.values, c.npred, c.a, c.b, 17 + c.npred);
    Options o;
    o.measurecode = 0;
    o.maxdepth = c.maxdepth;
    o.algotype = c.algotype | dulmet::kCounterFreeBit;
    const std::string what = std::to_string(c.values) + " values, signals " + std::to_string(c.a) + " and " +
                             std::to_string(c.b) + ", maxdepth " + std::to_string(c.maxdepth) + ", algotype " +
                             std::to_string(c.algotype);
    const Result one = run(d, o);
    ASSERT_EQ(one.risks.back(), 0.0) << what << ": the data lost their zero-risk trees";
    for (int threads : {2, 8}) {
      Options shared = o;
      shared.algotype = with_threads(o.algotype, threads);
      EXPECT_EQ(first_output_difference(one, run(d, shared)), "") << what << ", " << threads << " threads";
    }
  }
}

}  // namespace
}  // namespace dulmet_test
