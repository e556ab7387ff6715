// The value orders both counter-free depth engines split: per column, the
// objects in ascending value with ties in object order, whether a column
// is ordered by a counting pass over its range or, where that range is far
// wider than its rows, by a comparison sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "counter_free/split_data.h"

using dulmet::counter_free::fill_value_orders;

namespace {

std::vector<int> stable_order(const std::vector<int>& col) {
  std::vector<int> ord(col.size());
  std::iota(ord.begin(), ord.end(), 0);
  std::stable_sort(ord.begin(), ord.end(), [&](int a, int b) { return col[a] < col[b]; });
  return ord;
}

struct Column {
  std::string what;
  std::vector<int> values;
};

std::vector<int> random_column(int n, int lo, int hi, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> pick(lo, hi);
  std::vector<int> v(n);
  for (int& x : v) x = pick(rng);
  return v;
}

TEST(ValueOrders, EveryColumnAscendingWithTiesInObjectOrder) {
  const std::vector<Column> columns = {
      {"one object", {7}},
      {"one value", {3, 3, 3, 3}},
      {"two values, many ties", {2, 1, 2, 2, 1, 1, 2}},
      {"distinct codes 1..n", {4, 1, 5, 2, 3}},
      {"descending", {5, 4, 3, 2, 1}},
      {"negative and zero", {0, -3, 2, -3, 0, 1}},
      {"codes with ties", random_column(500, 1, 40, 1)},
      {"range just inside the counting pass", random_column(300, 1, 4 * 300 + 64, 2)},
      {"range just beyond it", random_column(300, 1, 4 * 300 + 65, 3)},
      {"range of the whole int", {2147483647, -2147483647 - 1, 0, 2147483647, -5}},
  };
  for (const Column& c : columns) {
    const int n = static_cast<int>(c.values.size());
    std::vector<int> order = {99};  // left over from an earlier call
    fill_value_orders(c.values.data(), n, 1, order);
    EXPECT_EQ(order, stable_order(c.values)) << c.what;
  }
}

TEST(ValueOrders, ColumnsAreOrderedApart) {
  const int n = 200;
  std::vector<int> wide = random_column(n, -1000000, 1000000, 4);
  std::vector<int> narrow = random_column(n, 1, 9, 5);
  std::vector<int> values(wide);
  values.insert(values.end(), narrow.begin(), narrow.end());
  std::vector<int> order;
  fill_value_orders(values.data(), n, 2, order);
  ASSERT_EQ(order.size(), static_cast<std::size_t>(2 * n));
  EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + n), stable_order(wide));
  EXPECT_EQ(std::vector<int>(order.begin() + n, order.end()), stable_order(narrow));
}

}  // namespace
