// The root splits the sums-of-squares pool leaves out: a predictor's one
// split whose sides an earlier predictor's one split already makes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "counter_free/squares_data.h"
#include "counter_free/squares_root_pool.h"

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
  return dulmet::counter_free::repeated_root_splits(d);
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

}  // namespace
}  // namespace dulmet_test
