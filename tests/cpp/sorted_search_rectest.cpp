// Sorted-scan depth searches seen through the recording hooks: which split
// values the root visits, and which child is searched first.
#include <gtest/gtest.h>

#include <vector>

#include "support/problem.h"
#include "support/recording_hooks.h"

using namespace dulmet_test;

namespace {

constexpr int kSorted = 8, kSortedTree = 9;

std::vector<int> progress_values(const Recorder& r) {
  std::vector<int> values;
  for (const Poll& p : r.polls)
    if (p.kind == Poll::progress) values.push_back(p.j);
  return values;
}

long interrupt_polls(const Recorder& r) {
  long count = 0;
  for (const Poll& p : r.polls) count += p.kind == Poll::interrupt;
  return count;
}

// One predictor: the root reports one progress call and one poll per
// distinct value but the largest, categorical predictors taken as ordered.
struct ScanCase {
  const char* name;
  std::vector<double> values;
  int predtype;
  std::vector<int> splits;
};

TEST(SortedSearchHooks, RootVisitsEachDistinctValueButTheLargest) {
  const ScanCase cases[] = {
      {"ordered 3,3,5,8", {8, 3, 5, 3}, 0, {3, 5}},
      {"categories 1,2,3", {2, 3, 1, 2, 3, 1}, 1, {1, 2}},
      {"constant", {4, 4, 4}, 0, {}},
  };
  for (const ScanCase& c : cases) {
    Data d;
    d.nobs = static_cast<int>(c.values.size());
    d.npred = 1;
    d.x = c.values;
    d.predtype = {c.predtype};
    d.y.assign(d.nobs, 1.0);
    d.y[0] = 2.0;  // an impure root, so it is searched for splits
    for (int algotype : {kSorted, kSortedTree}) {
      SCOPED_TRACE(testing::Message() << c.name << ", algotype " << algotype);
      Options o;
      o.maxdepth = 2;
      o.algotype = algotype;
      recorder().reset();
      const Result r = run(d, o);
      EXPECT_EQ(progress_values(recorder()), c.splits);
      EXPECT_EQ(interrupt_polls(recorder()), static_cast<long>(c.splits.size()));
      EXPECT_EQ(r.ns, static_cast<int>(c.splits.size()));
    }
  }
}

// Categories 1, 2, 3 where the subset {2} against {1, 3} would be perfect:
// thresholds cannot find it at depth 2, and at depth 3 the tree is two
// thresholds, recorded as thresholds.
TEST(SortedSearchHooks, CategoricalSplitsAreThresholds) {
  Data d;
  d.nobs = 7;
  d.npred = 1;
  d.x = {1, 1, 1, 2, 2, 3, 3};
  d.y = {1, 1, 1, 2, 2, 1, 1};
  d.predtype = {1};
  Options o;
  o.algotype = kSortedTree;
  o.maxdepth = 2;
  recorder().reset();
  EXPECT_EQ(run(d, o).risks[0], 2.0);

  o.maxdepth = 3;
  const Result r = run(d, o);
  EXPECT_EQ(r.risks[0], 0.0);
  const double root[5] = {1, 1, 1, 4, 0}, right[5] = {1, 2, 1, 2, 0};
  for (int v = 1; v <= 5; ++v) {
    EXPECT_EQ(r.at(1, 1, v), root[v - 1]) << "value " << v;
    EXPECT_EQ(r.at(1, 5, v), right[v - 1]) << "value " << v;
  }
  EXPECT_EQ(r.at(1, 2, 1), 0.0);   // left child {1}: a leaf
  EXPECT_EQ(r.at(1, 3, 1), -1.0);  // and nothing below it
}

// Maximum depth 5, so the root and its children poll. The root's first
// split halves the node 3 | 3; the first child searched completes, then
// every later poll reports an interruption, so the second child stays a
// leaf. The record shows the right child was searched first.
TEST(SortedSearchHooks, RightChildFirstOnEqualCounts) {
  Data d;
  d.nobs = 6;
  d.npred = 2;
  d.x = {1, 1, 1, 2, 2, 2,   // predictor 1: {1,2,3} | {4,5,6}
         1, 1, 2, 1, 1, 2};  // predictor 2 separates the classes inside each half
  d.y = {1, 1, 2, 2, 2, 1};
  d.predtype = {0, 0};
  Options o;
  o.maxdepth = 5;
  o.algotype = kSortedTree;
  recorder().reset();
  recorder().interrupt_after = 2;  // root's poll and the first child's poll pass
  const Result r = run(d, o);
  EXPECT_EQ(r.risks[0], 1.0);
  const int K = 15;  // slots of one side below the root
  EXPECT_EQ(r.at(1, 1, 1), 1.0);
  EXPECT_EQ(r.at(1, 1, 4), K + 1.0);
  EXPECT_EQ(r.at(1, 2, 1), 0.0) << "left child: interrupted, a leaf";
  EXPECT_EQ(r.at(1, 2, 5), 1.0);
  EXPECT_EQ(r.at(1, K + 2, 1), 2.0) << "right child: searched to the end";
  EXPECT_EQ(r.at(1, K + 2, 5), 0.0);
  // Polls: root, right child, left child (interrupted), root again (interrupted).
  EXPECT_EQ(interrupt_polls(recorder()), 4);

}

}  // namespace
