#include "counter_free/subset_bounds.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using dulmet::counter_free::SubsetBounds;

// Four parts of optima 1, 2, 3, 4 alone; parts 0 and 1 together 10, parts
// 2 and 3 together 6; the union {1, 2, 3} proven at least 20 by a search.
// A union's bound is its best partition into singles and pairs, or a proven
// union plus the parts added to it.
TEST(SubsetBounds, UnionsTakeTheirBestPartitionOrProvenPart) {
  SubsetBounds b;
  b.reset(4);
  for (int k = 0; k < 4; ++k) b.set_alone(k, k + 1.0);
  ASSERT_TRUE(b.pairs());
  b.set_pair(0, 1, 10.0);
  b.set_pair(2, 3, 6.0);
  b.learn(0b1110, 20.0);
  const struct {
    std::uint32_t mask;
    double least;
  } rows[] = {
      {0b0001, 1.0},   // a part alone
      {0b0011, 10.0},  // a pair above its parts' sum
      {0b0101, 4.0},   // a pair never searched: the parts' sum
      {0b1100, 7.0},   // a pair below its parts' sum: the sum holds too
      {0b1111, 21.0},  // the proven union plus part 0 beats both pairs (16)
      {0b0111, 13.0},  // pair {0, 1} plus part 2
      {0b1110, 20.0},  // proven
  };
  for (const auto& row : rows) EXPECT_EQ(b.least(row.mask), row.least) << row.mask;
}

// Beyond the tabled parts only the parts alone are summed, and nothing
// proven is kept.
TEST(SubsetBounds, ManyPartsSumTheirOptimaAlone) {
  SubsetBounds b;
  b.reset(25);
  for (int k = 0; k < 25; ++k) b.set_alone(k, 0.5 * k);
  EXPECT_FALSE(b.pairs());
  b.learn(0b111, 100.0);
  EXPECT_EQ(b.least(0b111), 1.5);
  EXPECT_EQ(b.least((std::uint32_t{1} << 24) | 1u), 12.0);
}

}  // namespace
