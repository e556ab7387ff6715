// Small worked examples that pin the record layout, the tie rules, the
// penalty and the dispatch of the depth searches.
#include <gtest/gtest.h>

#include <vector>

#include "search/state.h"
#include "support/brute_force_depth.h"
#include "support/problem.h"

using namespace dulmet_test;

namespace {
// Ordered predictors given column by column, classes 1.. as the response.
Data classification(const std::vector<std::vector<double>>& columns, const std::vector<double>& y) {
  Data d;
  d.nobs = static_cast<int>(y.size());
  d.npred = static_cast<int>(columns.size());
  // Values go in column by column, so object o of column i lands at x[i * nobs + o]. Each column
  // must therefore have as many values as y; nothing here checks it.
  for (const auto& column : columns) d.x.insert(d.x.end(), column.begin(), column.end());
  d.predtype.assign(d.npred, 0);
  d.y = y;
  return d;
}

Options depth_options(int maxdepth, int algotype, int minnodesize = 1) {
  Options o;
  o.maxdepth = maxdepth;
  o.algotype = algotype;
  o.minnodesize = minnodesize;
  return o;
}

using Slot = std::vector<double>;
// A slot that no node of the tree occupies has -1 in all five cells, which sets it apart from a
// leaf of risk 0.
const Slot kEmpty = {-1, -1, -1, -1, -1};
// A leaf has 0 where a split has its predictor, threshold and child offsets; only the fifth cell,
// the risk, varies.
Slot leaf(double risk) { return {0, 0, 0, 0, risk}; }

// Trees, slots and cells are numbered from 1 in at(), while the returned vector starts at 0, so
// slot 5 of a tree is element 4 here.
std::vector<Slot> slots_of(const Result& r, int tree = 1) {
  std::vector<Slot> slots;
  for (int k = 1; k <= r.nnodes; ++k) {
    Slot s;
    for (int v = 1; v <= 5; ++v) s.push_back(r.at(tree, k, v));
    slots.push_back(s);
  }
  return slots;
}

// Written out as a literal so that a changed kPenaltyRisk fails the comparison below instead of
// moving both sides together.
const double kPenalty = 200000004008175468544.0;
}  // namespace

TEST(DepthExamples, OnlyTheRightChildSplitLeavesTheLeftBlockEmpty) {
  // Split at 3 makes a pure left child; the right child {2, 2, 1} needs one
  // more split. Splitting at 5 first ties at risk 0 but comes later.
  const Data d = classification({{1, 2, 3, 4, 5, 6}}, {1, 1, 1, 2, 2, 1});
  // Cells 3 and 4 are the distances from a node to its left and right child. The root in slot 1
  // has children in slots 1 + 1 = 2 and 1 + 4 = 5, since the left block keeps slots 2 to 4 even
  // when its root is a leaf. The right child in slot 5 has its leaves in 6 and 7.
  const std::vector<Slot> expected = {{1, 3, 1, 4, 0}, leaf(0), kEmpty, kEmpty,
                                      {1, 5, 1, 2, 0}, leaf(0), leaf(0)};
  // 29 is 16 + 8 + 4 + 1. Its tree 1 must be the full three-level tree, whereas under algotype 5
  // tree 1 belongs to depth limit 1.
  for (int algotype : {1, 29}) {
    const Result r = run(d, depth_options(3, algotype));
    EXPECT_EQ(r.status, 45);
    EXPECT_EQ(slots_of(r), expected) << "algotype " << algotype;
  }
}

TEST(DepthExamples, AllDepthsRecordOfADeeperLimitCopiesTheShallowerTree) {
  const Data d = classification({{1, 2, 3, 4}}, {1, 1, 2, 2});
  const Result plain = run(d, depth_options(3, 4));
  // One risk per depth limit: a lone leaf gets two of the four labels wrong, the split at 2 gets
  // none wrong, and a third level cannot improve on 0.
  EXPECT_EQ(plain.risks, (std::vector<double>{2, 0, 0}));
  const Result r = run(d, depth_options(3, 5));
  EXPECT_EQ(r.risks, (std::vector<double>{2, 0, 0}));
  const std::vector<Slot> limit1 = {leaf(2), kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty};
  const std::vector<Slot> limit2 = {{1, 2, 1, 2, 0}, leaf(0), leaf(0), kEmpty, kEmpty, kEmpty, kEmpty};
  EXPECT_EQ(slots_of(r, 1), limit1);
  EXPECT_EQ(slots_of(r, 2), limit2);
  // The right child's offset stays 2, as in slots 1 to 3 of limit 2; a three-level layout would
  // have 4 there and the leaf in slot 5.
  EXPECT_EQ(slots_of(r, 3), limit2);  // not the three-level layout of the same tree
}

TEST(DepthExamples, TiesGoToTheLeafThenToTheFirstSplitInEnumerationOrder) {
  const std::vector<double> y = {1, 1, 2, 2};
  const std::vector<double> useless = {1, 2, 1, 2};  // splits into risk 1 + 1 = leaf risk 2
  // The last two rows hold the same two perfect columns in swapped order. Their thresholds, 5 and
  // 1, show which column won, and it must be the earlier one each time.
  struct Row {
    std::vector<std::vector<double>> columns;
    Slot root;
  } rows[] = {
      {{useless}, leaf(2)},
      {{useless, {5, 5, 7, 7}, {1, 1, 2, 2}}, {2, 5, 1, 2, 0}},
      {{useless, {1, 1, 2, 2}, {5, 5, 7, 7}}, {2, 1, 1, 2, 0}},
  };
  for (const Row& row : rows) {
    const Data d = classification(row.columns, y);
    for (int algotype : {1, 5}) {
      const Result r = run(d, depth_options(2, algotype));
      // Under algotype 5 the last tree is the one for the deepest limit, the only one here that
      // may split.
      EXPECT_EQ(slots_of(r, r.ntrees)[0], row.root) << row.columns.size() << " predictors, algotype " << algotype;
    }
  }
}

// With three objects, a minimum of 4 rules out even the root. A minimum of 3 admits the root but
// none of its splits, so the one misclassified object remains, though a split at 1 would separate
// the classes.
TEST(DepthExamples, MinNodeSizeGivesThePenaltyBelowItAndTheLeafRiskAtIt) {
  const Data d = classification({{1, 2, 3}}, {1, 2, 2});
  EXPECT_EQ(dulmet::kPenaltyRisk, kPenalty);
  struct Row {
    int minnodesize;
    double risk;
  } rows[] = {{4, kPenalty}, {3, 1.0}};
  for (const Row& row : rows) {
    SCOPED_TRACE("minnodesize " + std::to_string(row.minnodesize));
    for (int algotype : {0, 1, 2}) EXPECT_EQ(run(d, depth_options(3, algotype, row.minnodesize)).risk, row.risk);
    EXPECT_EQ(slots_of(run(d, depth_options(3, 1, row.minnodesize)))[0], leaf(row.risk));
    for (int algotype : {4, 5}) {
      const Result all = run(d, depth_options(3, algotype, row.minnodesize));
      EXPECT_EQ(all.risks, std::vector<double>(3, row.risk));
      if (algotype == 5) {
        for (int k = 1; k <= 3; ++k) EXPECT_EQ(slots_of(all, k)[0], leaf(row.risk));
      }
    }
    EXPECT_EQ(run(d, depth_options(3, 0, row.minnodesize)).depth, 1);
  }
}

TEST(DepthExamples, ASplitWithAChildBelowMinNodeSizeIsNotTaken) {
  // Only the split that isolates object 1 separates the classes.
  const Data d = classification({{1, 2, 3, 4, 5}}, {1, 2, 2, 2, 2});
  EXPECT_EQ(run(d, depth_options(3, 0, 1)).risk, 0.0);
  // Without the split at 1, the split at 2 leaves {1, 2} on the left, which is too small to divide
  // again, so one error stays.
  for (int algotype : {0, 1, 4}) EXPECT_EQ(run(d, depth_options(3, algotype, 2)).risk, 1.0);
}

TEST(DepthExamples, DepthOneIsTheRootAsALeaf) {
  const Data d = classification({{1, 2, 3, 4}}, {1, 2, 1, 1});
  for (int algotype : {0, 1, 4, 5}) {
    const Result r = run(d, depth_options(1, algotype));
    EXPECT_EQ(r.risk, 1.0);
    EXPECT_EQ(r.nn, 1);
    EXPECT_EQ(r.ns, 0);
    EXPECT_EQ(r.depth, 1);
    if (algotype & 1) {
      EXPECT_EQ(slots_of(r)[0], leaf(1.0));
    }
  }
}

TEST(DepthExamples, ANodeWithoutSplitIndicesIsALeafAtAnyLevel) {
  // Every predictor ordered and constant: nothing to try, the root is a leaf.
  const Data d = classification({{3, 3, 3, 3}, {7, 7, 7, 7}}, {1, 2, 1, 1});
  for (int algotype : {0, 1, 4, 5}) {
    const Result r = run(d, depth_options(4, algotype));
    // The last risk belongs to the full depth limit, whether the request reports one risk or one
    // per limit.
    EXPECT_EQ(r.risks.back(), 1.0);
    EXPECT_EQ(r.nn, 1);
    EXPECT_EQ(r.depth, 1) << "algotype " << algotype;
  }
}

TEST(DepthExamples, BranchAndBoundInDepthModeRunsThePlainSearch) {
  const Data d = make_data(3, {30, 3, 1, 5, 3, 1, 3, 1});
  const Result plain = run(d, depth_options(4, 0));
  const Result bb = run(d, depth_options(4, 2));
  EXPECT_EQ(bb.status, 45);
  EXPECT_EQ(bb.risk, plain.risk);
  // A search that pruned could reach the same risk with less work, so the equal counters are what
  // show that nothing was cut.
  EXPECT_EQ(bb.nn, plain.nn);
  EXPECT_EQ(bb.ns, plain.ns);
}
