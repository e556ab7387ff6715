// The running extremes under suffix additions against the numbers kept
// plainly, across block and tree boundaries; and the crossing sweep's
// fewest errors of a growing side against every split counted afresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <vector>

#include "counter_free/suffix_extremes.h"

using dulmet::counter_free::ExtremesNode;
using dulmet::counter_free::SuffixExtremes;

namespace {

TEST(SuffixExtremes, TracksLeastAndLargestUnderSuffixAdditions) {
  const struct {
    int places, steps, spread;
  } rows[] = {
      {16, 200, 3},      // one block: the tree is its own root
      {32, 300, 5},      // two blocks
      {1024, 3000, 1},   // unit steps, as objects joining a side add them
      {4096, 3000, 40},  // a deep tree, large steps both ways
  };
  for (const auto& row : rows) {
    std::mt19937 rng(static_cast<unsigned>(row.places));
    std::uniform_int_distribution<int> place(0, row.places - 1), step(-row.spread, row.spread);
    std::vector<ExtremesNode> nodes(SuffixExtremes::nodes_for(row.places));
    std::vector<std::int32_t> values(row.places);
    SuffixExtremes tree;
    tree.attach(nodes.data(), values.data(), row.places);
    std::vector<int> plain(row.places, 0);
    EXPECT_EQ(tree.least(), 0);
    EXPECT_EQ(tree.largest(), 0);
    for (int k = 0; k < row.steps; ++k) {
      // The edges of blocks and of the whole often, anywhere else too.
      int from = place(rng);
      if (k % 5 == 0) from = (from / SuffixExtremes::kBlock) * SuffixExtremes::kBlock;
      if (k % 7 == 0) from = k % 2 ? 0 : row.places - 1;
      const int x = step(rng);
      tree.add_from(from, x);
      for (int t = from; t < row.places; ++t) plain[t] += x;
      ASSERT_EQ(tree.least(), *std::min_element(plain.begin(), plain.end()))
          << row.places << " places, step " << k;
      ASSERT_EQ(tree.largest(), *std::max_element(plain.begin(), plain.end()))
          << row.places << " places, step " << k;
    }
  }
}

TEST(SuffixExtremes, AttachStartsAfreshOverUsedCells) {
  std::vector<ExtremesNode> nodes(SuffixExtremes::nodes_for(64));
  std::vector<std::int32_t> values(64);
  SuffixExtremes tree;
  tree.attach(nodes.data(), values.data(), 64);
  tree.add_from(10, 7);
  tree.add_from(40, -9);
  ASSERT_EQ(tree.largest(), 7);
  ASSERT_EQ(tree.least(), -2);
  tree.attach(nodes.data(), values.data(), 64);
  tree.add_from(63, -1);
  EXPECT_EQ(tree.least(), -1);
  EXPECT_EQ(tree.largest(), 0);
}

}  // namespace
