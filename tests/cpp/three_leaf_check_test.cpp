// The checks that no tree of at most three leaves, no caterpillar of a few
// more and no tree of two split levels is pure, against a brute force over
// every such tree of small random nodes: labels at random and labels drawn
// from a planted tree of up to three leaves (some flipped), one or two
// response columns, up to four classes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "counter_free/context.h"
#include "counter_free/node_frame.h"
#include "counter_free/three_leaf_check.h"
#include "support/problem.h"

namespace dulmet_test {
namespace {

using dulmet::counter_free::Context;

// Every object of `members` carries the same labels in every column.
bool pure(const Context& c, const std::vector<int>& members) {
  for (int o : members)
    for (int k = 0; k < c.ndep; ++k)
      if (c.row(o)[k] != c.row(members[0])[k]) return false;
  return true;
}

// Calls `body(left, right)` for every split of `members` into two
// nonempty sides by a threshold of one predictor.
template <class Body>
bool any_split(const Context& c, const std::vector<int>& members, Body body) {
  for (int q = 0; q < c.p; ++q) {
    const int* col = c.column(q);
    for (int o : members) {
      std::vector<int> left, right;
      for (int u : members) (col[u] <= col[o] ? left : right).push_back(u);
      if (!left.empty() && !right.empty() && body(left, right)) return true;
    }
  }
  return false;
}

bool two_leaves_pure(const Context& c, const std::vector<int>& members) {
  return pure(c, members) || any_split(c, members, [&](const auto& l, const auto& r) {
           return pure(c, l) && pure(c, r);
         });
}

bool three_leaves_pure(const Context& c, const std::vector<int>& members) {
  return two_leaves_pure(c, members) || any_split(c, members, [&](const auto& l, const auto& r) {
           return (pure(c, l) && two_leaves_pure(c, r)) || (two_leaves_pure(c, l) && pure(c, r));
         });
}

// A caterpillar: a leaf, or a split with a pure leaf on one side and a
// caterpillar of one leaf fewer on the other.
bool caterpillar_pure(const Context& c, const std::vector<int>& members, int leaves) {
  if (pure(c, members)) return true;
  if (leaves < 2) return false;
  return any_split(c, members, [&](const auto& l, const auto& r) {
    return (pure(c, l) && caterpillar_pure(c, r, leaves - 1)) ||
           (pure(c, r) && caterpillar_pure(c, l, leaves - 1));
  });
}

bool two_levels_pure(const Context& c, const std::vector<int>& members) {
  return two_leaves_pure(c, members) || any_split(c, members, [&](const auto& l, const auto& r) {
           return two_leaves_pure(c, l) && two_leaves_pure(c, r);
         });
}

// Small random nodes, at random or labelled by a planted tree of up to
// three leaves (some flipped): body(context, root frame, every object)
// for each seed whose data have value orders.
template <class Body>
void for_each_node(std::uint32_t seeds, Body body) {
  for (std::uint32_t seed = 1; seed <= seeds; ++seed) {
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    DataRecipe r;
    r.nobs = pick(3, 14);
    r.npred = pick(1, 3);
    r.values = pick(3, 6);
    r.classes = pick(2, 4);
    r.ndep = pick(0, 4) == 0 ? 2 : 1;
    Data d = make_data(seed, r);
    if (r.ndep == 1 && pick(0, 1) == 0) {  // labels of a planted tree of up to three leaves
      const int q1 = pick(1, r.npred), q2 = pick(1, r.npred);
      const int a = pick(1, r.values - 1), b = pick(1, r.values - 1);
      for (int o = 1; o <= r.nobs; ++o)
        d.y[o - 1] = d.xat(o, q1) <= a ? 1 : d.xat(o, q2) <= b ? 2 : r.classes;
      for (int f = pick(0, 2); f > 0; --f) d.y[pick(0, r.nobs - 1)] = pick(1, r.classes);
    }
    StateScope scope(d, Options{});
    Context c;
    dulmet::counter_free::build_context(c);
    if (c.two_valued) continue;  // the checks read value orders, which these data lack
    dulmet::counter_free::NodeFrame node;
    node.fill_root(c);
    std::vector<int> all(c.n);
    for (int o = 0; o < c.n; ++o) all[o] = o;
    body(c, node, all, "seed " + std::to_string(seed));
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(ThreeLeafCheck, AgreesWithEveryTreeOfThreeLeaves) {
  int pure_cases = 0, checked = 0;
  for_each_node(600, [&](const Context& c, const dulmet::counter_free::NodeFrame& node,
                         const std::vector<int>& all, const std::string& what) {
    const bool want = three_leaves_pure(c, all);
    dulmet::counter_free::ThreeLeafCheck check(c);
    EXPECT_EQ(check.may_reach_zero(node), want) << what;
    // Asked again, the counts of the first call must not linger.
    EXPECT_EQ(check.may_reach_zero(node), want) << what << ", second call";
    pure_cases += want;
    ++checked;
  });
  // Both answers occur often enough for the table to mean something.
  EXPECT_GT(pure_cases, checked / 5);
  EXPECT_LT(pure_cases, checked - checked / 5);
}

// The caterpillars of four and five leaves and the trees of two split
// levels, each check asked twice on one checker (its marks and counts
// restored) and after the other checks.
TEST(ThreeLeafCheck, AgreesWithEveryCaterpillarAndTwoLevelTree) {
  int pure_cases[3] = {0, 0, 0}, checked = 0;
  for_each_node(600, [&](const Context& c, const dulmet::counter_free::NodeFrame& node,
                         const std::vector<int>& all, const std::string& what) {
    const bool want[3] = {caterpillar_pure(c, all, 4), caterpillar_pure(c, all, 5),
                          two_levels_pure(c, all)};
    dulmet::counter_free::ThreeLeafCheck check(c);
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(check.caterpillar_may_reach_zero(node, 4), want[0]) << what << " 4 leaves";
      EXPECT_EQ(check.caterpillar_may_reach_zero(node, 5), want[1]) << what << " 5 leaves";
      EXPECT_EQ(check.two_levels_may_reach_zero(node), want[2]) << what << " two levels";
      EXPECT_EQ(check.may_reach_zero(node), three_leaves_pure(c, all)) << what << " 3 leaves";
    }
    for (int k = 0; k < 3; ++k) pure_cases[k] += want[k];
    ++checked;
  });
  for (int k = 0; k < 3; ++k) {
    EXPECT_GT(pure_cases[k], checked / 5) << k;
    EXPECT_LT(pure_cases[k], checked - checked / 10) << k;
  }
}

}  // namespace
}  // namespace dulmet_test
