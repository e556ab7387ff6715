// Sorted-scan depth searches: optimality against an independent threshold
// enumerator, agreement with the enumerating searches on ordered data, the
// object order of the children, and what the counters count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "measures/measures.h"
#include "search/search_calls.h"
#include "search/state.h"
#include "splits/splits.h"
#include "support/problem.h"

using namespace dulmet_test;

namespace {

constexpr int kSorted = 8, kSortedTree = 9;
// Risk given to a node with fewer than minnodesize objects. Risks are compared exactly, so the
// digits matter: a plain 2e20 is a different double.
constexpr double kPenalty = 2.0000000400817547e20;

// Stricter than ==, since 0.0 and -0.0 differ here.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// --- Independent oracle: every tree of ordered thresholds within the depth
// limit, misclassification risk, same leaf rules and tie rule (leaf first,
// then the first strictly better split by predictor, then threshold).
class ThresholdOracle {
 public:
  // ncat_ keeps each predictor's largest value over the whole data set, not over a node, and is at
  // least 0.
  ThresholdOracle(const Data& d, const Options& o) : d_(d), o_(o) {
    for (int i = 1; i <= d.npred; ++i) {
      int top = 0;
      for (int obj = 1; obj <= d.nobs; ++obj) top = std::max(top, x(obj, i));
      ncat_.push_back(top);
    }
  }

  struct Best {
    double risk;
    std::vector<double> slots;  // full layout, 5 values per slot
  };

  Best solve() const {
    std::vector<int> all(d_.nobs);
    for (int o = 0; o < d_.nobs; ++o) all[o] = o + 1;
    return node(all, 0);
  }

 private:
  // Columns are stored one after another and both indices are 1-based: with 10 objects, object 2
  // of predictor 3 is at 2 * 10 + 1 = 21.
  int x(int o, int i) const { return static_cast<int>(d_.x[(i - 1) * d_.nobs + (o - 1)]); }
  int y(int o) const { return static_cast<int>(d_.y[o - 1]); }

  // Counts the objects outside the most frequent class: classes 1, 1, 2 give 3 - 2 = 1. Class
  // numbers must lie in 0 to 15 to fit the table.
  double misclassified(const std::vector<int>& objs) const {
    std::vector<int> count(16, 0);
    for (int o : objs) ++count[y(o)];
    return static_cast<double>(objs.size()) - *std::max_element(count.begin(), count.end());
  }

  // Whether the node has a candidate split index in the enumerating sense:
  // a non-constant ordered predictor, or a categorical one of 2+ categories.
  bool has_candidates(const std::vector<int>& objs) const {
    for (int i = 1; i <= d_.npred; ++i) {
      if (d_.predtype[i - 1] == 1) {
        // True even if the whole node lies in one category. The threshold loop in node() then
        // finds a single value and the node remains a leaf anyway.
        if (ncat_[i - 1] >= 2) return true;
        continue;
      }
      for (int o : objs)
        if (x(o, i) != x(objs[0], i)) return true;
    }
    return false;
  }

  // Solves a node by trying each threshold and solving both children in full, with no pruning. The
  // slots come back as the node itself, then K for the left subtree and K for the right. With
  // maxdepth 3 the root has K = 3 and 7 slots: the left child is slot 2, the right child slot 5.
  // At the last level K is 0 and only the node's own slot is left.
  Best node(const std::vector<int>& objs, int level) const {
    const int maxlevel = o_.maxdepth - 1;
    const long K = (1L << (maxlevel - level)) - 1;
    const int n = static_cast<int>(objs.size());
    Best best{misclassified(objs), std::vector<double>(5 * (2 * K + 1), -1.0)};
    // A leaf record is four zeros followed by the risk. Slots below a leaf keep -1.0, which is how
    // an unused slot differs from a leaf.
    std::fill(best.slots.begin(), best.slots.begin() + 4, 0.0);
    // The minh test uses the risk per object, before any penalty is applied. With minh 0.15 and 10
    // objects, risk 1 stops the node (0.15 > 0.1) and risk 2 does not.
    const bool leaf = !has_candidates(objs) || level == maxlevel || n <= o_.minnodesize ||
                      o_.minh > best.risk / n;
    // A node of exactly minnodesize objects is a leaf with its ordinary risk; only a smaller one
    // is penalised. The penalty makes any split that creates such a child lose against the leaf
    // already held in best.
    if (n < o_.minnodesize) best.risk = kPenalty;
    best.slots[4] = best.risk;
    if (leaf) return best;
    for (int i = 1; i <= d_.npred; ++i) {
      std::vector<int> values;
      for (int o : objs) values.push_back(x(o, i));
      std::sort(values.begin(), values.end());
      values.erase(std::unique(values.begin(), values.end()), values.end());
      // Stops before the largest value, where the right child would be empty. Both children
      // therefore have objects, and the division by n above never sees zero.
      for (std::size_t t = 0; t + 1 < values.size(); ++t) {
        std::vector<int> left, right;
        for (int o : objs) (x(o, i) <= values[t] ? left : right).push_back(o);
        Best l = node(left, level + 1), r = node(right, level + 1);
        // Strict comparison keeps the leaf, or the earlier split, on a tie. With >= the risk would
        // be the same but the recorded tree could differ, and the tests compare trees value by
        // value.
        if (best.risk > l.risk + r.risk) {
          best.risk = l.risk + r.risk;
          // The fourth value is the distance from this slot to the right child: with K = 3 the
          // root in slot 1 records 4, and the right child is in slot 5.
          const double head[5] = {double(i), double(values[t]), 1.0, double(K + 1), best.risk};
          std::copy(head, head + 5, best.slots.begin());
          std::copy(l.slots.begin(), l.slots.end(), best.slots.begin() + 5);
          std::copy(r.slots.begin(), r.slots.end(), best.slots.begin() + 5 * (K + 1));
        }
      }
    }
    return best;
  }

  const Data& d_;
  Options o_;
  std::vector<int> ncat_;
};

struct Case {
  std::uint32_t seed;
  DataRecipe shape;
  int minnodesize;
  double minh;
};

DataRecipe shape_of(int nobs, int npred, int ncategorical, int values, int classes) {
  DataRecipe s;
  s.nobs = nobs;
  s.npred = npred;
  s.ncategorical = ncategorical;
  s.values = values;
  s.categories = 4;
  s.classes = classes;
  return s;
}

// The first two rows use plain leaf rules, the next two raise minnodesize and the fifth sets minh.
// In the last row 3 objects face a minnodesize of 5, so the root itself is a penalised leaf at
// every depth.
const Case kMixedCases[] = {
    {11, shape_of(12, 3, 1, 4, 2), 1, 0.0},  {12, shape_of(14, 2, 1, 5, 3), 1, 0.0},
    {13, shape_of(10, 3, 0, 3, 2), 2, 0.0},  {14, shape_of(16, 3, 2, 4, 2), 3, 0.0},
    {15, shape_of(13, 2, 0, 6, 3), 1, 0.15}, {16, shape_of(3, 2, 1, 3, 2), 5, 0.0},
};

TEST(SortedSearch, MatchesThresholdOracleRiskAndTree) {
  for (const Case& c : kMixedCases) {
    const Data d = make_data(c.seed, c.shape);
    for (int maxdepth = 1; maxdepth <= 4; ++maxdepth) {
      SCOPED_TRACE(testing::Message() << "seed " << c.seed << " maxdepth " << maxdepth);
      Options o;
      o.maxdepth = maxdepth;
      o.minnodesize = c.minnodesize;
      o.minh = c.minh;
      const ThresholdOracle::Best want = ThresholdOracle(d, o).solve();
      o.algotype = kSorted;
      const Result plain = run(d, o);
      o.algotype = kSortedTree;
      const Result tree = run(d, o);
      ASSERT_EQ(plain.status, 45);
      ASSERT_EQ(tree.status, 45);
      EXPECT_EQ(plain.risks[0], want.risk);
      EXPECT_EQ(tree.risks[0], want.risk);
      // A full tree of depth maxdepth has 2^maxdepth - 1 slots, 15 at depth 4, whether or not they
      // are used.
      const int slots = (1 << maxdepth) - 1;
      ASSERT_EQ(tree.nnodes, slots);
      for (int k = 1; k <= slots; ++k)
        for (int v = 1; v <= 5; ++v)
          EXPECT_EQ(tree.at(1, k, v), want.slots[5 * (k - 1) + (v - 1)]) << "slot " << k << " value " << v;
      // Both skip the same second children, so they visit the same nodes.
      EXPECT_EQ(plain.nn, tree.nn);
      EXPECT_EQ(plain.ns, tree.ns);
      EXPECT_EQ(plain.depth, tree.depth);
    }
  }
}

TEST(SortedSearch, OrderedDataGivesTheEnumeratingResultsAndCounters) {
  const std::uint32_t seeds[] = {21, 22, 23, 24, 25};
  for (std::uint32_t seed : seeds) {
    // The seed also varies the shape: seed 21 gives 21 objects and 3 classes, seed 22 gives 24
    // objects and 2 classes. minnodesize below varies in the same way, being 1 for seed 21 and 2
    // for seed 22.
    DataRecipe s = shape_of(18 + static_cast<int>(seed % 5) * 3, 3, 0, 5, 2 + static_cast<int>(seed % 2));
    const Data d = make_data(seed, s);
    for (int maxdepth = 1; maxdepth <= 4; ++maxdepth) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << " maxdepth " << maxdepth);
      Options o;
      o.maxdepth = maxdepth;
      o.minnodesize = 1 + static_cast<int>(seed % 3);
      const Result plain = run(d, o);
      o.algotype = 1;
      const Result tree = run(d, o);
      o.algotype = kSorted;
      const Result sorted = run(d, o);
      o.algotype = kSortedTree;
      const Result sortedtree = run(d, o);
      // The two searches without a record are compared by risk alone; the counters are compared
      // only between the two recording searches.
      EXPECT_EQ(sorted.risks[0], plain.risks[0]);
      EXPECT_EQ(sortedtree.risks[0], tree.risks[0]);
      EXPECT_EQ(sortedtree.trees, tree.trees);
      EXPECT_EQ(sortedtree.nn, tree.nn);
      EXPECT_EQ(sortedtree.ns, tree.ns);
      EXPECT_EQ(sortedtree.depth, tree.depth);
    }
  }
}

TEST(SortedSearch, RegressionRiskAgreesWithEnumerationUpToRounding) {
  for (std::uint32_t seed : {31u, 32u, 33u}) {
    DataRecipe s = shape_of(20, 3, 0, 6, 2);
    s.measure = 0;
    const Data d = make_data(seed, s);
    for (int maxdepth = 1; maxdepth <= 4; ++maxdepth) {
      Options o;
      o.measurecode = 0;
      o.maxdepth = maxdepth;
      const double enumerated = run(d, o).risks[0];
      o.algotype = kSorted;
      const double sorted = run(d, o).risks[0];
      // The searches add the same terms in different object orders, so the last bits may differ.
      // The 1.0 keeps the tolerance above zero when the risk itself is zero.
      EXPECT_NEAR(sorted, enumerated, 1e-9 * (1.0 + std::fabs(enumerated)))
          << "seed " << seed << " maxdepth " << maxdepth;
    }
  }
}

// --- The children of a sorted scan: the left child is a prefix of the
// node's objects sorted by qsortobjindex, the right child a prefix of that
// order reversed. Replaying the record in that order must give every leaf
// risk bit for bit; `order_sensitive` counts leaves whose sum would round
// differently in the parent's order, to show the fixture can tell.
struct Replay {
  const std::vector<double>& tree;
  int maxlevel;
  std::vector<bool> visited;
  int order_sensitive = 0;

  double value(int k, int v) const { return tree[5 * (k - 1) + (v - 1)]; }

  // list must be in the order in which the search held this node's objects, since the leaf check
  // compares sums bit by bit. A failed ASSERT ends only the current call; the callers above it
  // carry on.
  void walk(int k, int level, std::vector<int> list) {
    visited[k - 1] = true;
    const int n = static_cast<int>(list.size());
    if (value(k, 1) == 0.0) {
      EXPECT_TRUE(same_bits(value(k, 5), getheterogeneity(&n, list.data()))) << "leaf slot " << k;
      // Ascending object number is the order that would remain if splits kept the order of an
      // ascending root. A leaf whose sum differs between the two orders shows that the exact check
      // depends on the sorting.
      std::vector<int> ascending = list;
      std::sort(ascending.begin(), ascending.end());
      order_sensitive += !same_bits(getheterogeneity(&n, ascending.data()), value(k, 5));
      return;
    }
    const int i = static_cast<int>(value(k, 1)), v = static_cast<int>(value(k, 2));
    const int K = (1 << (maxlevel - level)) - 1, one = 1;
    ASSERT_EQ(value(k, 3), 1.0);
    ASSERT_EQ(value(k, 4), K + 1.0);
    std::vector<int> sorted = list;
    ::qsortobjindex(sorted.data(), &one, &n, &n, &i);
    // cut is the first object above the threshold. For sorted objects 2, 4, 3, 1 with keys 1, 3,
    // 5, 5 and v = 3, left becomes 2, 4 and right, read from the end, becomes 1, 3.
    const auto cut = std::find_if(sorted.begin(), sorted.end(), [&](int o) { return dulmet::ms(o, i) > v; });
    std::vector<int> left(sorted.begin(), cut), right(sorted.rbegin(), std::make_reverse_iterator(cut));
    ASSERT_FALSE(left.empty());
    ASSERT_FALSE(right.empty());
    walk(k + 1, level + 1, left);
    walk(k + K + 1, level + 1, right);
    EXPECT_TRUE(same_bits(value(k, 5), value(k + 1, 5) + value(k + K + 1, 5))) << "split slot " << k;
  }
};

TEST(SortedSearch, LeafSumsFollowTheSortedObjectOrder) {
  int order_sensitive = 0;
  for (std::uint32_t seed : {41u, 42u, 43u, 44u}) {
    DataRecipe s = shape_of(24, 3, 1, 6, 2);
    s.measure = 0;
    const Data d = make_data(seed, s);
    for (int maxdepth = 2; maxdepth <= 4; ++maxdepth) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << " maxdepth " << maxdepth);
      Options o;
      o.measurecode = 0;
      o.maxdepth = maxdepth;
      // The scope must stay alive through the replay as well: getheterogeneity and dulmet::ms take
      // no data argument and work on the state it sets up.
      StateScope scope(d, o);
      const std::vector<int> root = scope.root();
      const int slots = (1 << maxdepth) - 1, level = 0, position = 0, n = d.nobs;
      // The -1.0 fill is what the last loop relies on: a slot the replay did not reach must still
      // hold it.
      std::vector<double> tree(5 * slots, -1.0);
      double risk = -1.0;
      ::optmaxdepthtreetsortp(&level, &n, root.data(), &risk, tree.data(), &position);
      ASSERT_NE(tree[0], 0.0) << "the fixture must split the root";
      EXPECT_TRUE(same_bits(risk, tree[4]));
      double plainrisk = -1.0;
      ::optmaxdepthtreesortp(&level, &n, root.data(), &plainrisk);
      EXPECT_TRUE(same_bits(plainrisk, risk));

      Replay replay{tree, maxdepth - 1, std::vector<bool>(slots, false)};
      replay.walk(1, 0, root);
      // Checks that nothing is left behind in slots outside the final tree, for example from a
      // split that was later replaced by a better one.
      for (int k = 1; k <= slots; ++k) {
        if (replay.visited[k - 1]) continue;
        for (int v = 1; v <= 5; ++v) EXPECT_EQ(replay.value(k, v), -1.0) << "slot " << k;
      }
      order_sensitive += replay.order_sensitive;
    }
  }
  EXPECT_GT(order_sensitive, 0) << "no leaf sum depends on the object order; the fixture proves nothing";
}

// --- Counters on a hand-made node: four objects, one predictor splitting
// them 2 | 2 (the right child first), maximum depth 2 so the children are
// leaves. When the right child alone is no better than the root, the left
// child is never visited.
struct CountCase {
  std::vector<double> classes;
  int nn, ns;
  double risk;
};

// nn includes the root. In the second case the root has risk 1, the right child 0 and the left
// child {1,2} 1: all three nodes are visited, but the sum 0 + 1 is not below 1, so the root stays
// a leaf.
TEST(SortedSearch, CountsOnlyVisitedNodes) {
  const CountCase cases[] = {
      {{1, 1, 1, 2}, 2, 1, 1.0},  // right {1,2}: risk 1, not below 1: left skipped
      {{1, 2, 1, 1}, 3, 1, 1.0},  // right {1,1}: risk 0: left visited, no gain
      {{1, 1, 2, 2}, 3, 1, 0.0},  // both pure
  };
  for (const CountCase& c : cases) {
    Data d;
    d.nobs = 4;
    d.npred = 1;
    d.x = {1, 1, 2, 2};
    d.y = c.classes;
    d.predtype = {0};
    Options o;
    o.maxdepth = 2;
    for (int algotype : {kSorted, kSortedTree}) {
      o.algotype = algotype;
      const Result r = run(d, o);
      EXPECT_EQ(r.nn, c.nn) << "algotype " << algotype;
      EXPECT_EQ(r.ns, c.ns);
      // Depth is 2 even where the left child is skipped, because the right child has been visited.
      EXPECT_EQ(r.depth, 2);
      EXPECT_EQ(r.risks[0], c.risk);
    }
  }
}

// No threshold separates equal values, so the search ends at the root: classes 1, 2, 2 give risk 3
// - 2 = 1. Of the 7 slots for depth 3, only the first is written.
TEST(SortedSearch, ConstantPredictorsGiveALeaf) {
  Data d;
  d.nobs = 3;
  d.npred = 2;
  d.x = {4, 4, 4, 1, 1, 1};
  d.y = {1, 2, 2};
  d.predtype = {0, 0};
  Options o;
  o.maxdepth = 3;
  o.algotype = kSortedTree;
  const Result r = run(d, o);
  EXPECT_EQ(r.risks[0], 1.0);
  EXPECT_EQ(r.nn, 1);
  EXPECT_EQ(r.ns, 0);
  EXPECT_EQ(r.depth, 1);
  EXPECT_EQ(r.at(1, 1, 1), 0.0);
  EXPECT_EQ(r.at(1, 1, 5), 1.0);
  for (int k = 2; k <= 7; ++k) EXPECT_EQ(r.at(1, k, 1), -1.0);
}

}  // namespace
