// Sorted split scanning: the sort, the scan's steps and their agreement
// with the enumerating split test.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "search/state.h"
#include "splits/splits.h"
#include "support/problem.h"

using namespace dulmet_test;

namespace {
// Object o gets values[o-1] as its only key. The class column is constant, so nothing but the keys
// can influence the result.
Data keys(const std::vector<double>& values, int kind = 0) {
  Data d;
  d.nobs = static_cast<int>(values.size());
  d.npred = 1;
  d.x = values;
  d.predtype = {kind};
  d.y.assign(d.nobs, 1.0);
  return d;
}

struct Step {
  int split;
  std::vector<int> left, right;
  bool operator==(const Step& o) const { return split == o.split && left == o.left && right == o.right; }
};

// left holds the node sorted by ascending key and right the same objects in reverse, so both
// children of a step are prefixes: the first nl of left and the first nr of right.
struct Scan {
  std::vector<int> left, right;
  std::vector<Step> steps;
};

// Runs the whole scan of predictor i over the node.
Scan scan(const std::vector<int>& node, int i) {
  const int n = static_cast<int>(node.size());
  Scan s{std::vector<int>(n), std::vector<int>(n), {}};
  // The start values are recognisable, so the checks below show which outputs set-up writes: split
  // and nl must become 0, while nr must still be -55.
  int split = -99, nl = -99, nr = -55;
  setupvalidnextsplit(&split, &i, &n, node.data(), &nl, s.left.data(), &nr, s.right.data());
  EXPECT_EQ(split, 0);
  EXPECT_EQ(nl, 0);
  EXPECT_EQ(nr, -55);  // set-up leaves nr alone
  // Each call continues from the split, nl and nr of the one before. s.right is not passed here:
  // set-up has filled it, and a step only changes how much of it counts as the right child.
  while (getvalidnextsplit(&split, &i, &n, &nl, &nr, s.left.data()))
    s.steps.push_back({split, {s.left.begin(), s.left.begin() + nl}, {s.right.begin(), s.right.begin() + nr}});
  return s;
}

std::vector<int> objects(int nobs) {
  std::vector<int> list(nobs);
  std::iota(list.begin(), list.end(), 1);
  return list;
}
}  // namespace

TEST(SortedScan, DocumentedKeysFiveOneFiveThree) {
  Data d = keys({5, 1, 5, 3});
  StateScope scope(d, Options{});
  const Scan s = scan({1, 2, 3, 4}, 1);
  // The exchange sort leaves the two objects of key 5 in the order 3, 1.
  EXPECT_EQ(s.left, (std::vector<int>{2, 4, 3, 1}));
  EXPECT_EQ(s.right, (std::vector<int>{1, 3, 4, 2}));
  // The sorted objects 2, 4, 3, 1 have keys 1, 3, 5, 5. Split 1 takes one object left and three
  // right, split 3 takes two and two. There is no step at 5, because nothing would remain on the
  // right.
  EXPECT_EQ(s.steps, (std::vector<Step>{{1, {2}, {1, 3, 4}}, {3, {2, 4}, {1, 3}}}));
}

TEST(SortedScan, EdgeNodes) {
  // In the categorical row, split 2 sends categories 1 and 2 left together. Read as a subset mask,
  // 2 would select category 2 alone, so the row tells the two rules apart.
  struct Case {
    const char* what;
    std::vector<double> values;
    int kind;
    std::vector<Step> steps;
  } cases[] = {
      {"all keys equal", {4, 4, 4}, 0, {}},
      {"one object", {7}, 0, {}},
      {"two objects", {2, 1}, 0, {{1, {2}, {1}}}},
      {"categories split by the ordered rule", {3, 1, 2, 3}, 1, {{1, {2}, {1, 4, 3}}, {2, {2, 3}, {1, 4}}}},
  };
  for (const Case& c : cases) {
    Data d = keys(c.values, c.kind);
    StateScope scope(d, Options{});
    EXPECT_EQ(scan(objects(d.nobs), 1).steps, c.steps) << c.what;
  }
}

// Equal keys stop both scans and are exchanged: the middle pivot and the
// exchanges fix their final order.
TEST(SortedScan, SortOrdersEqualKeysByItsExchanges) {
  // A stable sort would give 2, 4, 1, 3, 5. Replacing the sort with one would fail here, although
  // the keys would still ascend.
  Data d = keys({2, 1, 2, 1, 2});
  StateScope scope(d, Options{});
  const int i = 1, n = d.nobs, lo = 1, hi = n;
  std::vector<int> a = objects(n);
  qsortobjindex(a.data(), &lo, &hi, &n, &i);
  EXPECT_EQ(a, (std::vector<int>{4, 2, 5, 1, 3}));
}

TEST(SortedScan, SortTouchesOnlyItsRange) {
  Data d = keys({6, 2, 9, 2, 5, 1, 8, 3});
  StateScope scope(d, Options{});
  const int i = 1, n = d.nobs;
  // Bounds are 1-based and inclusive, so lo 3 and hi 6 cover a[2] to a[5]: objects 6, 5, 4, 3 with
  // keys 1, 5, 2, 9.
  std::vector<int> a = {8, 7, 6, 5, 4, 3, 2, 1};
  int lo = 3, hi = 6;
  qsortobjindex(a.data(), &lo, &hi, &n, &i);
  EXPECT_EQ(a[0], 8);
  EXPECT_EQ(a[1], 7);
  EXPECT_EQ(a[6], 2);
  EXPECT_EQ(a[7], 1);
  std::vector<int> middle(a.begin() + 2, a.begin() + 6);
  EXPECT_TRUE(std::is_permutation(middle.begin(), middle.end(), std::vector<int>{6, 5, 4, 3}.begin()));
  EXPECT_TRUE(std::is_sorted(middle.begin(), middle.end(),
                             [&](int p, int q) { return d.xat(p, 1) < d.xat(q, 1); }));
  const std::vector<int> before = a;
  // With lo above hi the range is empty, and the list must stay as it is.
  lo = 5;
  hi = 4;
  qsortobjindex(a.data(), &lo, &hi, &n, &i);
  EXPECT_EQ(a, before);
}

// The scan visits exactly the partitions the ordered split test accepts,
// in the same ascending order; only the order inside the children differs.
TEST(SortedScan, AgreesWithTheOrderedSplitTest) {
  DataRecipe layout;
  layout.nobs = 30;
  layout.npred = 3;
  layout.ncategorical = 1;
  layout.values = 7;
  layout.categories = 5;
  Data d = make_data(13, layout);
  StateScope scope(d, Options{});
  std::mt19937 rng(2);
  for (int trial = 0; trial < 60; ++trial) {
    std::vector<int> node = objects(d.nobs);
    std::shuffle(node.begin(), node.end(), rng);
    // The list is shuffled before it is cut, so the node is a random subset in random order,
    // possibly of a single object.
    node.resize(std::uniform_int_distribution<int>(1, d.nobs)(rng));
    const int n = static_cast<int>(node.size());
    for (int i = 1; i <= d.npred; ++i) {
      const Scan s = scan(node, i);
      auto key = [&](int o) { return d.xat(o, i); };
      EXPECT_TRUE(std::is_sorted(s.left.begin(), s.left.end(), [&](int p, int q) { return key(p) < key(q); }));
      EXPECT_TRUE(std::equal(s.left.rbegin(), s.left.rend(), s.right.begin()));
      EXPECT_TRUE(std::is_permutation(s.left.begin(), s.left.end(), node.begin()));

      std::vector<Step> accepted;
      std::vector<int> left(n), right(n);
      const int lo = *std::min_element(node.begin(), node.end(), [&](int p, int q) { return key(p) < key(q); });
      const int hi = *std::max_element(node.begin(), node.end(), [&](int p, int q) { return key(p) < key(q); });
      // Tries each integer from the node's lowest key up to, but not including, its highest, where
      // the right child would be empty. Integers that no object carries must be refused by
      // getvalidsplit, or the counts below would differ.
      for (int j = static_cast<int>(key(lo)); j < static_cast<int>(key(hi)); ++j) {
        int nl = 0, nr = 0;
        if (getvalidsplit(&j, &i, &n, node.data(), &nl, left.data(), &nr, right.data()))
          accepted.push_back({j, {left.begin(), left.begin() + nl}, {right.begin(), right.begin() + nr}});
      }
      // This has to be fatal, because the loop below indexes s.steps by the length of accepted.
      ASSERT_EQ(s.steps.size(), accepted.size()) << "trial " << trial << " predictor " << i;
      for (std::size_t t = 0; t < accepted.size(); ++t) {
        Step got = s.steps[t], want = accepted[t];
        EXPECT_EQ(got.split, want.split);
        // The scan lists children in key order and the split test in node order, so both are
        // sorted by object number before they are compared as sets.
        for (auto* v : {&got.left, &got.right, &want.left, &want.right}) std::sort(v->begin(), v->end());
        EXPECT_EQ(got, want) << "trial " << trial << " predictor " << i << " split " << want.split;
      }
    }
  }
}
