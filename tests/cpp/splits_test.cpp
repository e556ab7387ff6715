// Split candidates: per-node index ranges, the partition of a node by one
// split and the rule that decides which partitions are evaluated.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <numeric>
#include <random>
#include <set>
#include <vector>

#include "search/state.h"
#include "splits/splits.h"
#include "support/problem.h"

using namespace dulmet_test;

namespace {
// Predictor columns (one vector per predictor) over a single class column.
Data predictors(const std::vector<std::vector<double>>& columns, const std::vector<int>& kinds) {
  // The columns are joined end to end, so they must all be as long as the first, which sets nobs.
  Data d;
  d.nobs = static_cast<int>(columns[0].size());
  d.npred = static_cast<int>(columns.size());
  for (const auto& c : columns) d.x.insert(d.x.end(), c.begin(), c.end());
  d.predtype = kinds;
  d.y.assign(d.nobs, 1.0);
  return d;
}

struct Split {
  int j;
  std::vector<int> left, right;
  bool operator==(const Split& o) const { return j == o.j && left == o.left && right == o.right; }
};

struct Ranges {
  std::vector<int> minm, maxm;
};

// The arrays are sized by dulmet::npred, so a StateScope for the data must be alive when this is
// called.
Ranges ranges_of(const std::vector<int>& node) {
  Ranges r{std::vector<int>(dulmet::npred), std::vector<int>(dulmet::npred)};
  const int n = static_cast<int>(node.size());
  getminmaxmspace(&n, node.data(), r.minm.data(), r.maxm.data());
  return r;
}

// The calling protocol of the enumerating searches for predictor i:
// every index from minm up to (not including) maxm, the evaluated ones kept.
std::vector<Split> evaluated_splits(const std::vector<int>& node, int i) {
  const Ranges r = ranges_of(node);
  const int n = static_cast<int>(node.size());
  std::vector<int> left(n), right(n);
  std::vector<Split> out;
  // The loop is empty whenever maxm is not above minm. That covers a constant predictor, and also
  // 32 or 33 categories, where maxm is INT_MIN or 0.
  for (int j = r.minm[i - 1]; j < r.maxm[i - 1]; ++j) {
    int nl = -1, nr = -1;
    if (getvalidsplitany(&j, &i, &n, node.data(), &nl, left.data(), &nr, right.data()))
      out.push_back({j, {left.begin(), left.begin() + nl}, {right.begin(), right.begin() + nr}});
  }
  return out;
}

std::vector<int> objects(int nobs) {
  std::vector<int> list(nobs);
  std::iota(list.begin(), list.end(), 1);
  return list;
}
}  // namespace

TEST(SplitCandidates, RangesAndEvaluatedSplitsOfTheDocumentedNodes) {
  // For a categorical predictor maxm is 2^(categories - 1), here 4 for three categories. Masks 1,
  // 2 and 3 leave the last category on the right, so each two-way grouping appears once and not
  // again with the sides swapped. The count comes from the whole data set: a node inside category
  // 2 still gets the range 1 to 4, and each mask is refused because one side is empty.
  struct Case {
    const char* what;
    std::vector<double> values;
    int kind;
    std::vector<int> node;
    int minm, maxm;
    std::vector<Split> splits;
  } cases[] = {
      {"ordered {3,3,5,8}: 4, 6, 7 rejected, 8 never visited",
       {3, 3, 5, 8}, 0, {1, 2, 3, 4}, 3, 8,
       {{3, {1, 2}, {3, 4}}, {5, {1, 2, 3}, {4}}}},
      {"categorical, 3 categories: every subset of the first two on the left",
       {1, 2, 3, 1, 3}, 1, {1, 2, 3, 4, 5}, 1, 4,
       {{1, {1, 4}, {2, 3, 5}}, {2, {2}, {1, 3, 4, 5}}, {3, {1, 2, 4}, {3, 5}}}},
      {"categorical, one category", {1, 1, 1}, 1, {1, 2, 3}, 1, 1, {}},
      {"categorical, 32 categories: the shift gives the most negative value",
       {1, 32, 5}, 1, {1, 2, 3}, 1, INT_MIN, {}},
      {"categorical, 33 categories", {1, 33, 5}, 1, {1, 2, 3}, 1, 0, {}},
      {"categorical node inside category 2: every index rejected",
       {1, 2, 3, 2, 2}, 1, {2, 4, 5}, 1, 4, {}},
      {"children keep the parent's order",
       {9, 2, 9, 2, 9, 9, 1, 9, 1}, 0, {7, 2, 9, 4}, 1, 2, {{1, {7, 9}, {2, 4}}}},
  };
  for (const Case& c : cases) {
    Data d = predictors({c.values}, {c.kind});
    StateScope scope(d, Options{});
    const Ranges r = ranges_of(c.node);
    EXPECT_EQ(r.minm[0], c.minm) << c.what;
    EXPECT_EQ(r.maxm[0], c.maxm) << c.what;
    EXPECT_EQ(evaluated_splits(c.node, 1), c.splits) << c.what;
  }
}

// The total is the sum of maxm - minm over the predictors, in wrapping 32-bit arithmetic. The
// second row gives (4 - 1) + (5 - 5) = 3, nonzero although the node cannot be split. Two
// 32-category predictors add INT_MAX twice, which wraps to -2.
TEST(SplitCandidates, CandidateTotalDecidesTheLeafAndWrapsWithoutOverflow) {
  struct Case {
    const char* what;
    std::vector<std::vector<double>> columns;
    std::vector<int> kinds;
    std::vector<int> node;
    int total;
  } cases[] = {
      {"one value on every ordered predictor", {{4, 4, 7}, {2, 2, 2}}, {0, 0}, {1, 2}, 0},
      {"category 2 of 3 with a constant ordered predictor",
       {{1, 2, 3, 2}, {5, 5, 5, 5}}, {1, 0}, {2, 4}, 3},
      {"32 categories: 0 + (INT_MIN - 1) wraps to INT_MAX", {{1, 32}, {3, 3}}, {1, 0}, {1, 2}, INT_MAX},
      {"two of them wrap again", {{1, 32}, {32, 2}}, {1, 1}, {1, 2}, -2},
      {"an ordered range spanning all 32 bits", {{-2147483648.0, 2147483647.0}}, {0}, {1, 2}, -1},
      {"no categories at all: the range counts -1", {{0, -1}, {1, 1}}, {1, 0}, {1, 2}, -1},
  };
  for (const Case& c : cases) {
    Data d = predictors(c.columns, c.kinds);
    StateScope scope(d, Options{});
    const Ranges r = ranges_of(c.node);
    EXPECT_EQ(dulmet::candidate_total(r.minm.data(), r.maxm.data(), d.npred), c.total) << c.what;
  }
}

// Category c belongs to bit c - 1, so only 1 to 32 have a bit. Even with all bits set, the objects
// with 0, -3, 40 and 33 go right. The range has to be tested before shifting, since a C++ shift by
// a negative amount or by 32 or more is undefined for int.
TEST(SplitCandidates, CategoriesOutsideTheMaskRangeGoRight) {
  Data d = predictors({{0, -3, 40, 33, 1, 32, 31}}, {1});
  StateScope scope(d, Options{});
  const std::vector<int> node = objects(d.nobs);
  const int i = 1, n = d.nobs;
  std::vector<int> left(n), right(n);
  int nl = 0, nr = 0;
  const int every_bit = -1;
  ASSERT_TRUE(getvalidsplitcat(&every_bit, &i, &n, node.data(), &nl, left.data(), &nr, right.data()));
  EXPECT_EQ(std::vector<int>(left.begin(), left.begin() + nl), (std::vector<int>{5, 6, 7}));
  EXPECT_EQ(std::vector<int>(right.begin(), right.begin() + nr), (std::vector<int>{1, 2, 3, 4}));
  const int bit31 = INT_MIN;  // category 32 alone
  ASSERT_TRUE(getvalidsplitcat(&bit31, &i, &n, node.data(), &nl, left.data(), &nr, right.data()));
  EXPECT_EQ(std::vector<int>(left.begin(), left.begin() + nl), (std::vector<int>{6}));
  EXPECT_EQ(nr, 6);
}

// Predictor 1 is ordered and predictor 2 categorical, so both rules are covered. The counts start
// at 5 to show that a refused split still resets them to 0.
TEST(SplitCandidates, EmptyNodeGivesNoSplit) {
  Data d = predictors({{1, 2}, {1, 2}}, {0, 1});
  StateScope scope(d, Options{});
  const int n = 0, j = 1, list = 1;
  int left = 0, right = 0;
  for (int i : {1, 2}) {
    int nl = 5, nr = 5;
    EXPECT_FALSE(getvalidsplitany(&j, &i, &n, &list, &nl, &left, &nr, &right));
    EXPECT_EQ(nl, 0);
    EXPECT_EQ(nr, 0);
  }
}

// Independent characterisation: an ordered predictor yields one split at
// each distinct value but the largest, a categorical one every grouping of
// the categories 1..ncatx-1 that separates the node.
TEST(SplitCandidates, EnumerationMatchesBruteForceOnRandomNodes) {
  DataRecipe layout;
  layout.nobs = 24;
  layout.npred = 4;
  layout.ncategorical = 2;
  layout.values = 6;
  layout.categories = 4;
  Data d = make_data(77, layout);
  StateScope scope(d, Options{});
  std::mt19937 rng(5);
  for (int trial = 0; trial < 60; ++trial) {
    std::vector<int> node = objects(d.nobs);
    std::shuffle(node.begin(), node.end(), rng);
    node.resize(std::uniform_int_distribution<int>(1, d.nobs)(rng));
    for (int i = 1; i <= d.npred; ++i) {
      auto value = [&](int o) { return static_cast<int>(d.xat(o, i)); };
      std::vector<Split> expected;
      // Builds the partition in node order and keeps it only if both sides have objects. The later
      // comparison therefore checks the order inside the children too.
      auto add = [&](int j, auto goes_left) {
        Split s{j, {}, {}};
        for (int o : node) (goes_left(value(o)) ? s.left : s.right).push_back(o);
        if (!s.left.empty() && !s.right.empty()) expected.push_back(s);
      };
      if (d.predtype[i - 1] == 1) {
        // The category count is taken over all objects, not just the node, to match the range that
        // getminmaxmspace gives.
        int ncat = 0;
        for (int o = 1; o <= d.nobs; ++o) ncat = std::max(ncat, value(o));
        // With 4 categories j runs from 1 to 7, and bit c - 1 of j sends category c left. Category
        // 4 has no bit in that range and always goes right.
        for (int j = 1; j < (1 << (ncat - 1)); ++j) add(j, [j](int c) { return (j >> (c - 1)) & 1; });
      } else {
        std::set<int> distinct;
        for (int o : node) distinct.insert(value(o));
        // The largest value would leave the right side empty. The node has at least one object, so
        // the set is not empty here; with a single distinct value nothing remains and no split is
        // expected.
        distinct.erase(std::prev(distinct.end()));
        for (int j : distinct) add(j, [j](int v) { return v <= j; });
      }
      EXPECT_EQ(evaluated_splits(node, i), expected) << "trial " << trial << " predictor " << i;
    }
  }
}

// The table follows 2 * size - 1 for nodes and 2^(depth - 1) for leaves: 4 gives 7 and 8. Outside
// the normal range the leaf count is 0 for depths of 0 or less, wraps to INT_MIN at 32 and is 0
// again at 33.
TEST(TreeSizes, NodesOfSizeAndLeavesOfDepth) {
  struct Case {
    int arg, nodes, leaves;
  } cases[] = {
      {4, 7, 8}, {3, 5, 4}, {1, 1, 1}, {0, -1, 0}, {-2, -5, 0},
      {31, 61, 1 << 30}, {32, 63, INT_MIN}, {33, 65, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(maxnnodes(&c.arg), c.nodes) << c.arg;
    EXPECT_EQ(maxnleaves(&c.arg), c.leaves) << c.arg;
  }
}
