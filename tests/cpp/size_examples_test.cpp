// Worked examples of the size-limited searches: budget divisions, the
// compact record, the root's start at boundh, the penalty risk and the
// size limit lowering the deepest level.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "measures/measures.h"
#include "search/search_calls.h"
#include "search/state.h"
#include "rules/budget_range.h"
#include "support/problem.h"

using namespace dulmet_test;

namespace {
constexpr double kPenalty = 2.0000000400817547e20;

// Classification data from rows of (predictor values..., class).
Data rows_data(const std::vector<std::vector<int>>& rows, int categorical_from = 0) {
  Data d;
  d.nobs = static_cast<int>(rows.size());
  d.npred = static_cast<int>(rows[0].size()) - 1;
  d.x.resize(d.nobs * d.npred);
  for (int o = 1; o <= d.nobs; ++o)
    for (int i = 1; i <= d.npred; ++i) d.xat(o, i) = rows[o - 1][i - 1];
  for (const auto& r : rows) d.y.push_back(r.back());
  for (int i = 1; i <= d.npred; ++i) d.predtype.push_back(categorical_from && i >= categorical_from);
  return d;
}

Options size_request(int algotype, int maxsize, int maxdepth) {
  Options o;
  o.algotype = algotype;
  o.maxsize = maxsize;
  o.maxdepth = maxdepth;
  return o;
}

std::vector<double> slot(const Result& r, int k) {
  std::vector<double> s;
  for (int v = 1; v <= 5; ++v) s.push_back(r.at(1, k, v));
  return s;
}
const std::vector<double> kEmpty{-1, -1, -1, -1, -1};

std::vector<std::pair<int, int>> divisions(int S, int m) {
  const auto range = dulmet::size_limited::budget_range(S, m);
  std::vector<std::pair<int, int>> out;
  if (!range.admissible()) return out;
  for (int b = range.half; b >= range.lowest(); --b) out.push_back({b, S - b});
  return out;
}

// One valid root split whose children are impure and cannot be split:
// every division reaches the second child, so nst counts the divisions.
Data one_split_data() {
  return rows_data({{1, 1}, {1, 2}, {1, 1}, {2, 1}, {2, 2}, {2, 2}});
}
}  // namespace

TEST(SizeBudget, DivisionsInOrder) {
  using D = std::vector<std::pair<int, int>>;
  EXPECT_EQ(divisions(4, 3), (D{{3, 1}, {2, 2}, {1, 3}}));
  EXPECT_EQ(divisions(4, 9), (D{{3, 1}, {2, 2}, {1, 3}}));
  EXPECT_EQ(divisions(3, 2), (D{{2, 1}, {1, 2}}));
  EXPECT_EQ(divisions(4, 2), (D{{2, 2}}));
  EXPECT_EQ(divisions(5, 2), (D{{2, 3}}));
  EXPECT_EQ(divisions(2, 1), (D{{1, 1}}));
  // Capacities past 30 levels stay within the budget instead of overflowing.
  EXPECT_EQ(divisions(3, 40), (D{{2, 1}, {1, 2}}));
}

TEST(SizeBudget, EveryDivisionReachesTheSecondChild) {
  struct Case {
    int maxsize, maxdepth, divisions;
  } cases[] = {{4, 4, 3}, {4, 10, 3}, {3, 3, 2}, {4, 3, 1}, {5, 3, 1}, {2, 2, 1}};
  const Data d = one_split_data();
  for (const Case& c : cases) {
    for (int algotype : {0, 1, 2}) {
      SCOPED_TRACE("maxsize " + std::to_string(c.maxsize) + " maxdepth " +
                   std::to_string(c.maxdepth) + " algotype " + std::to_string(algotype));
      const Result r = run(d, size_request(algotype, c.maxsize, c.maxdepth));
      EXPECT_EQ(r.risk, 2.0);
      EXPECT_EQ(r.ns, 1);
      EXPECT_EQ(r.nst, c.divisions);
      EXPECT_EQ(r.nn, 1 + 2 * c.divisions);
    }
  }
  // More levels than the leaf budget needs: the same three divisions.
  StateScope scope(d, size_request(0, 0, 10));
  const std::vector<int> root = scope.root();
  const int level = 0, n = d.nobs, S = 4;
  double risk = 0.0;
  optmaxsizetree(&level, &n, root.data(), &S, &risk);
  EXPECT_EQ(dulmet::nst, 3);
}

// The root splits on predictor 2 at 7; its left child is a leaf of risk 3,
// its right child splits on predictor 1 at 4 into leaves of risk 1 and 2.
// Every other tree of at most three leaves is worse.
TEST(SizeTreeRecord, FiveSlotExample) {
  std::vector<std::vector<int>> rows;
  for (int c : {3, 3, 3, 1}) rows.push_back({4, 7, c});
  for (int c : {3, 3, 3, 2, 2}) rows.push_back({5, 7, c});
  for (int c : {1, 1, 1, 1, 2}) rows.push_back({4, 8, c});
  for (int c : {2, 2, 2, 2, 1, 1}) rows.push_back({5, 8, c});
  const Data d = rows_data(rows);
  Options o = size_request(1, 3, 3);
  o.ntreevalues = 5 * 7;  // room for two slots past the tree
  const Result r = run(d, o);
  EXPECT_EQ(r.risk, 6.0);
  EXPECT_EQ(slot(r, 1), (std::vector<double>{2, 7, 1, 2, 6}));
  EXPECT_EQ(slot(r, 2), (std::vector<double>{0, 0, 0, 0, 3}));
  EXPECT_EQ(slot(r, 3), (std::vector<double>{1, 4, 1, 2, 3}));
  EXPECT_EQ(slot(r, 4), (std::vector<double>{0, 0, 0, 0, 1}));
  EXPECT_EQ(slot(r, 5), (std::vector<double>{0, 0, 0, 0, 2}));
  EXPECT_EQ(slot(r, 6), kEmpty);
  EXPECT_EQ(slot(r, 7), kEmpty);
  EXPECT_EQ(run(d, size_request(0, 3, 3)).risk, 6.0);
  EXPECT_EQ(run(d, size_request(2, 3, 3)).risk, 6.0);
}

// Predictor 1 first gives a five-slot tree of risk 1; predictor 2 then
// separates the classes with two leaves. The slots the first tree used
// after the third must be empty again.
TEST(SizeTreeRecord, ShrinkingBestTreeLeavesNoStaleSlots) {
  const Data d = rows_data({{1, 1, 1}, {1, 2, 2}, {1, 1, 1}, {1, 2, 2}, {2, 1, 1}, {2, 2, 2}});
  const Result r = run(d, size_request(1, 3, 3));
  EXPECT_EQ(r.risk, 0.0);
  EXPECT_EQ(slot(r, 1), (std::vector<double>{2, 1, 1, 2, 0}));
  EXPECT_EQ(slot(r, 2), (std::vector<double>{0, 0, 0, 0, 0}));
  EXPECT_EQ(slot(r, 3), (std::vector<double>{0, 0, 0, 0, 0}));
  EXPECT_EQ(slot(r, 4), kEmpty);
  EXPECT_EQ(slot(r, 5), kEmpty);
  StateScope scope(d, size_request(1, 3, 3));
  const std::vector<int> root = scope.root();
  const int level = 0, n = d.nobs, S = 3;
  std::vector<double> tree(5 * 5, -1.0);
  int nodecount = 0;
  double risk = 0.0;
  optmaxsizetreet(&level, &n, root.data(), &S, &risk, tree.data(), &nodecount);
  EXPECT_EQ(nodecount, 3);
}

// The child with more objects gets the larger budget first, the right
// child on equal counts; of the two equal trees the first one stays.
TEST(SizeTreeRecord, LargerChildTakesTheLargerBudgetFirst) {
  const std::vector<std::vector<int>> a{{1, 1, 1}, {1, 2, 2}, {1, 1, 1}};
  const std::vector<std::vector<int>> b{{2, 1, 2}, {2, 2, 1}, {2, 1, 2}};
  auto join = [](std::vector<std::vector<int>> x, const std::vector<std::vector<int>>& y) {
    x.insert(x.end(), y.begin(), y.end());
    return x;
  };
  struct Case {
    const char* what;
    std::vector<std::vector<int>> rows;
    double rightoffset;  // 2: the left child is a leaf; 4: it is split
  } cases[] = {
      {"equal counts", join(a, b), 2},
      {"left child larger", join(join(a, {{1, 1, 1}}), b), 4},
      {"right child larger", join(join(a, b), {{2, 1, 2}}), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = run(rows_data(c.rows), size_request(1, 3, 3));
    EXPECT_EQ(r.risk, 1.0);
    EXPECT_EQ(slot(r, 1), (std::vector<double>{1, 1, 1, c.rightoffset, 1}));
    const int split = c.rightoffset == 4 ? 2 : 3, leaf = c.rightoffset == 4 ? 5 : 2;
    EXPECT_EQ(slot(r, split), (std::vector<double>{2, 1, 1, 2, 0}));
    EXPECT_EQ(slot(r, leaf), (std::vector<double>{0, 0, 0, 0, 1}));
  }
}

// The root's best so far starts at boundh: a split tree is accepted only
// strictly below it, even above the root's own risk; when none is, the
// root is a leaf with its heterogeneity.
TEST(SizeRoot, StartsAtBoundh) {
  // Every split leaves a child below minnodesize 3, costing the penalty.
  const Data penalised = rows_data({{1, 1}, {2, 2}, {3, 1}, {4, 2}, {5, 1}});
  std::vector<std::vector<int>> rows;
  for (int c : {3, 3, 3, 1}) rows.push_back({4, 7, c});
  for (int c : {3, 3, 3, 2, 2}) rows.push_back({5, 7, c});
  for (int c : {1, 1, 1, 1, 2}) rows.push_back({4, 8, c});
  for (int c : {2, 2, 2, 2, 1, 1}) rows.push_back({5, 8, c});
  const Data example = rows_data(rows);  // best three-leaf risk 6, root risk 13
  struct Case {
    const char* what;
    const Data& data;
    int minnodesize;
    double boundh, risk;
  } cases[] = {
      {"split above the root risk, below boundh", penalised, 3, 1e300, kPenalty},
      {"penalised split not below boundh", penalised, 3, kPenalty, 2.0},
      {"best split equal to boundh", example, 1, 6.0, 13.0},
      {"best split below boundh", example, 1, 6.5, 6.0},
      {"boundh below every split", example, 1, 0.5, 13.0},
  };
  for (const Case& c : cases) {
    for (int algotype : {0, 1, 2}) {
      SCOPED_TRACE(std::string(c.what) + ", algotype " + std::to_string(algotype));
      Options o = size_request(algotype, 3, 3);
      o.minnodesize = c.minnodesize;
      o.boundh = c.boundh;
      const Result r = run(c.data, o);
      EXPECT_EQ(r.risk, c.risk);
      if (algotype != 1) continue;
      EXPECT_EQ(r.at(1, 1, 5), c.risk);
      if (c.risk == kPenalty) {
        // The leaf below minnodesize carries the penalty in its slot.
        const bool left_small = r.at(1, 2, 1) == 0 && r.at(1, 2, 5) == kPenalty;
        const bool right_small = r.at(1, 1 + r.at(1, 1, 4), 5) == kPenalty;
        EXPECT_TRUE(left_small || right_small);
      } else if (c.risk != 6.0) {
        EXPECT_EQ(slot(r, 1), (std::vector<double>{0, 0, 0, 0, c.risk}));
        for (int k = 2; k <= 5; ++k) EXPECT_EQ(slot(r, k), kEmpty);
      }
    }
  }
}

// Leaf outcomes of a node called directly: the leaf budget, the minimum
// node size (a node of exactly minnodesize objects has no penalty) and a
// node below the root whose every split leaves a child too small. The
// record is the single leaf, every later slot empty.
TEST(SizeLeaf, BudgetAndMinimumNodeSize) {
  const Data d = rows_data({{1, 1}, {2, 2}, {3, 1}, {4, 2}, {5, 1}, {6, 2}});
  struct Case {
    int level, n, S, minnodesize;
    double risk;
  } cases[] = {
      {0, 6, 1, 1, 3.0},       {0, 6, 0, 1, 3.0},      {0, 6, -4, 1, 3.0},
      {1, 6, 3, 6, 3.0},       {1, 6, 3, 7, kPenalty}, {1, 5, 3, 3, 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level) + " n " + std::to_string(c.n) + " S " +
                 std::to_string(c.S) + " minnodesize " + std::to_string(c.minnodesize));
    Options o = size_request(0, 0, 4);
    o.minnodesize = c.minnodesize;
    StateScope scope(d, o);
    const std::vector<int> list = scope.root();
    double plain = -1, bounded = -1, recorded = -1;
    const int slots = std::max(2 * c.S - 1, 1);
    std::vector<double> tree(5 * slots, 7.0);  // whatever the caller left there
    int nodecount = 0;
    optmaxsizetree(&c.level, &c.n, list.data(), &c.S, &plain);
    optmaxsizetreebb(&c.level, &c.n, list.data(), &c.S, &bounded);
    optmaxsizetreet(&c.level, &c.n, list.data(), &c.S, &recorded, tree.data(), &nodecount);
    EXPECT_EQ(plain, c.risk);
    EXPECT_EQ(bounded, c.risk);
    EXPECT_EQ(recorded, c.risk);
    EXPECT_EQ(std::vector<double>(tree.begin(), tree.begin() + 5),
              (std::vector<double>{0, 0, 0, 0, c.risk}));
    for (int t = 5; t < 5 * slots; ++t) EXPECT_EQ(tree[t], -1.0);
    EXPECT_EQ(nodecount, 1);
  }
}

// maxsize 2 below maxdepth 5 lowers the deepest level to 1: the branch and
// bound search then takes no bound (a bound would search to level 4).
TEST(SizeLimit, LowersTheDeepestLevel) {
  DataRecipe recipe;
  recipe.nobs = 12;
  recipe.npred = 2;
  const Data d = make_data(11, recipe);
  const Result lowered = run(d, size_request(2, 2, 5));
  EXPECT_EQ(lowered.depth, 2);
  EXPECT_EQ(lowered.risk, run(d, size_request(0, 2, 2)).risk);
  EXPECT_EQ(run(d, size_request(0, 2, 5)).risk, lowered.risk);
  // Kept at level 4, the same budget makes the bounds reach deeper.
  StateScope scope(d, size_request(2, 0, 5));
  const std::vector<int> root = scope.root();
  const int level = 0, n = d.nobs, S = 2;
  double risk = 0.0;
  optmaxsizetreebb(&level, &n, root.data(), &S, &risk);
  EXPECT_EQ(risk, lowered.risk);
  EXPECT_GT(dulmet::depth, 2);
}

// A split whose bounds reach the best so far is cut before its budgets:
// a copy of the first predictor adds one valid split per root and nothing
// else. S = 4 within three levels never binds, so the copy's bounds equal
// the best exactly.
TEST(SizeBound, EqualBoundCutsTheSplit) {
  DataRecipe recipe;
  recipe.nobs = 10;
  recipe.npred = 2;
  Data single = make_data(5, recipe);
  for (int o = 1; o <= single.nobs; ++o) single.xat(o, 1) = o <= 5 ? 1 : 2;
  Data copied = single;
  copied.npred = 3;
  copied.x.insert(copied.x.begin() + single.nobs, single.x.begin(), single.x.begin() + single.nobs);
  copied.predtype.push_back(0);
  const Result a = run(single, size_request(2, 4, 3));
  const Result b = run(copied, size_request(2, 4, 3));
  EXPECT_EQ(b.risk, a.risk);
  EXPECT_EQ(b.ns, a.ns + 1);
  EXPECT_EQ(b.nn, a.nn);
  EXPECT_EQ(b.nst, a.nst);
  // Without the bound the copy is searched again.
  EXPECT_GT(run(copied, size_request(0, 4, 3)).nn, run(single, size_request(0, 4, 3)).nn);
}

// The left child's bound is taken first whatever the counts; when it alone
// reaches the best so far, the right child is not bounded. In each case the
// first split's children are leaves, and bounding the large child of the
// second split would reach level 2.
TEST(SizeBound, LeftBoundAloneCuts) {
  struct Case {
    const char* what;
    std::vector<std::vector<int>> rows;
    int minnodesize;
    double minh, risk;
    int depth;
  } cases[] = {
      // The small child holds fewer than minnodesize objects.
      {"penalised child left",
       {{1, 1, 1}, {1, 2, 1}, {1, 2, 2}, {2, 2, 2}, {2, 2, 2}, {2, 2, 1}}, 3, 0.0, 2.0, 2},
      {"penalised child right",
       {{1, 2, 1}, {1, 1, 1}, {1, 1, 2}, {2, 1, 2}, {2, 1, 2}, {2, 1, 1}}, 3, 0.0, 2.0, 3},
      // Pure nodes are homogeneous enough to stay leaves: the first split
      // reaches 0, and a pure left child's bound of 0 equals it.
      {"bound equal to the best",
       {{1, 1, 1}, {1, 1, 1}, {1, 2, 1}, {2, 2, 2}, {2, 2, 2}, {2, 2, 2}}, 1, 0.1, 0.0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Data d = rows_data(c.rows);
    Options o = size_request(2, 0, 5);
    o.minnodesize = c.minnodesize;
    o.minh = c.minh;
    StateScope scope(d, o);
    const std::vector<int> root = scope.root();
    const int level = 0, n = d.nobs, S = 2;
    double risk = -1.0;
    optmaxsizetreebb(&level, &n, root.data(), &S, &risk);
    EXPECT_EQ(risk, c.risk);
    EXPECT_EQ(dulmet::depth, c.depth);
  }
}

// One level above the leaves no bound is taken: a best of 0 cuts every
// later split without evaluating its children, any other best cuts nothing.
TEST(SizeBound, ZeroBestCutsAboveTheLeaves) {
  const Data pure = rows_data({{1, 1, 1}, {1, 2, 1}, {1, 3, 1}, {2, 1, 2}, {2, 2, 2}, {2, 3, 2}});
  const Result bounded = run(pure, size_request(2, 2, 2));
  const Result plain = run(pure, size_request(0, 2, 2));
  EXPECT_EQ(bounded.risk, 0.0);
  EXPECT_EQ(plain.risk, 0.0);
  EXPECT_EQ(bounded.nn, 3);
  EXPECT_EQ(plain.nn, 5);  // each split of predictor 2 evaluates its first child
  EXPECT_EQ(bounded.ns, plain.ns);

  const Data mixed = rows_data({{1, 1, 1}, {1, 2, 2}, {1, 3, 1}, {2, 1, 2}, {2, 2, 2}, {2, 3, 1}});
  const Result mixed_bounded = run(mixed, size_request(2, 2, 2));
  const Result mixed_plain = run(mixed, size_request(0, 2, 2));
  EXPECT_EQ(mixed_bounded.risk, 1.0);
  EXPECT_EQ(mixed_plain.risk, 1.0);
  EXPECT_EQ(mixed_bounded.nn, mixed_plain.nn);
  EXPECT_EQ(mixed_bounded.nst, mixed_plain.nst);
}
