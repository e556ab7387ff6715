// Tree record transposition and the tree blocks the entry routine returns
// when no search records a tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "search/tree_record.h"
#include "support/problem.h"
#include "support/raw_request.h"

using namespace dulmet_test;

namespace {
using Transpose = void (*)(const int*, double*, const double*);

Data small_data() {
  DataRecipe layout;
  layout.nobs = 8;
  return make_data(3, layout);
}

Options no_search(int maxsize, int ntrees, int ntreevalues) {
  Options o;
  o.algotype = 3;
  o.maxsize = maxsize;
  o.ntrees = ntrees;
  o.ntreevalues = ntreevalues;
  return o;
}
}  // namespace

TEST(TreeRecord, TransposeTurnsSlotsIntoRows) {
  for (Transpose transpose : {transposecopymaxsizetree, transposecopymaxsizetreex}) {
    const int n = 3;
    std::vector<double> in(5 * n), out(5 * n + 2, -9.0);
    for (int k = 1; k <= n; ++k)
      for (int j = 1; j <= 5; ++j) in[(k - 1) * 5 + (j - 1)] = 10 * k + j;  // in(j, k)
    transpose(&n, out.data(), in.data());
    for (int k = 1; k <= n; ++k)
      for (int j = 1; j <= 5; ++j) EXPECT_EQ(out[(j - 1) * n + (k - 1)], 10 * k + j) << k << "," << j;
    EXPECT_EQ(out[5 * n], -9.0);
    for (int none : {0, -4}) {
      std::vector<double> untouched(5, -9.0);
      transpose(&none, untouched.data(), in.data());
      EXPECT_EQ(untouched, std::vector<double>(5, -9.0)) << "n " << none;
    }
  }
}

TEST(TreeRecord, NoSearchReturnsEmptyBlocksAndCompletes) {
  struct Case {
    int maxsize, ntrees;
  } cases[] = {{0, 1}, {0, 3}, {4, 1}, {4, 2}};
  for (const Case& c : cases) {
    RawRequest r(small_data(), no_search(c.maxsize, c.ntrees, 35));
    r.call();
    EXPECT_EQ(r.status, 45);
    EXPECT_EQ(r.risk, 0.0);
    for (int t = 0; t < c.ntrees; ++t) EXPECT_EQ(r.risks[t], 0.0);
    for (int t = 0; t < c.ntrees * 35; ++t) ASSERT_EQ(r.trees[t], -1.0) << "maxsize " << c.maxsize;
    EXPECT_TRUE(std::equal(r.tree.begin(), r.tree.begin() + 35, r.trees.begin() + (c.ntrees - 1) * 35));
    EXPECT_TRUE(r.guards_intact());
  }
}

// Only 5 * (ntreevalues / 5) values of a row are slots; the remainder is
// never transposed, so nothing lands past the blocks.
TEST(TreeRecord, PartialSlotOfTheWorkBufferIsNotCopied) {
  for (int ntreevalues : {36, 39}) {
    RawRequest r(small_data(), no_search(0, 2, ntreevalues));
    ASSERT_EQ(r.nnodes, 7);
    r.call();
    EXPECT_EQ(r.status, 45);
    for (int t = 0; t < 2 * 35; ++t) ASSERT_EQ(r.trees[t], -1.0);
    for (int t = 0; t < 35; ++t) ASSERT_EQ(r.tree[t], -1.0);
    EXPECT_TRUE(r.guards_intact()) << "ntreevalues " << ntreevalues;
  }
}

// Block i starts at (i-1) * 5 * nnodes and holds n = ntreevalues / 5 rows
// of slots; a caller with more rows keeps its own values in the rest.
TEST(TreeRecord, BlocksStartAtTheCallersRowCount) {
  RawRequest r(small_data(), no_search(0, 2, 35));
  r.nnodes = 9;
  r.size_outputs();
  r.call();
  EXPECT_EQ(r.status, 45);
  for (int block = 0; block < 2; ++block)
    for (int t = 0; t < 45; ++t)
      ASSERT_EQ(r.trees[block * 45 + t], t < 35 ? -1.0 : RawRequest::kSentinel) << block << "," << t;
  for (int t = 0; t < 45; ++t) EXPECT_EQ(r.tree[t], r.trees[45 + t]);
  EXPECT_TRUE(r.guards_intact());
}

TEST(TreeRecord, NoRowsMeansNothingCopied) {
  RawRequest r(small_data(), no_search(0, 2, 4));
  ASSERT_EQ(r.nnodes, 0);
  r.call();
  EXPECT_EQ(r.status, 45);
  EXPECT_EQ(r.risks[0], 0.0);
  EXPECT_EQ(r.risks[1], 0.0);
  EXPECT_EQ(r.risk, 0.0);
  for (double v : r.trees) EXPECT_EQ(v, RawRequest::kSentinel);
  for (double v : r.tree) EXPECT_EQ(v, RawRequest::kSentinel);
}
