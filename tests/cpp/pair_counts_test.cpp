// The pair counts of the two-level solver for two-valued data: object by
// object, from bit sets, and (where the processor has them) from wide bit
// counts, they must agree cell for cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "counter_free/context.h"
#include "counter_free/depth2.h"
#include "counter_free/pair_count_wide.h"

namespace {

using dulmet::counter_free::Context;
using dulmet::counter_free::PairCounts;

// n objects, p predictors; each object rare on a predictor with chance
// `rare`, in class 0 with chance one half (classes of one response).
Context two_valued_context(std::uint32_t seed, int n, int p, int classes, double rare) {
  std::mt19937 rng(seed);
  std::bernoulli_distribution marked(rare);
  Context c;
  c.n = n;
  c.p = p;
  c.ndep = 1;
  c.classes = classes;
  c.width = classes;
  c.two_valued = true;
  c.rare_start.push_back(0);
  for (int o = 0; o < n; ++o) {
    c.labels.push_back(static_cast<int>(rng() % classes));
    for (int q = 0; q < p; ++q)
      if (marked(rng)) c.rare_preds.push_back(q);
    c.rare_start.push_back(static_cast<int>(c.rare_preds.size()));
  }
  return c;
}

// Every cell the solver reads: the pair (a, a) is never read.
std::string first_difference(const Context& c, const PairCounts& x, const PairCounts& y) {
  for (int a = 0; a < c.p; ++a) {
    if (x.onesn[a] != y.onesn[a]) return "onesn " + std::to_string(a);
    for (int t = 0; t < c.width; ++t)
      if (x.ones[a * c.width + t] != y.ones[a * c.width + t]) return "ones " + std::to_string(a);
    for (int b = 0; b < c.p; ++b) {
      if (a == b) continue;
      const std::size_t ab = static_cast<std::size_t>(a) * c.p + b;
      const std::string pair = std::to_string(a) + "," + std::to_string(b);
      if (x.both(ab) != y.both(ab)) return "pairsn " + pair;
      for (int t = 0; t < c.width; ++t)
        if (x.both_cell(ab, c.width, t) != y.both_cell(ab, c.width, t))
          return "pairs " + pair + " cell " + std::to_string(t);
    }
  }
  return {};
}

// Objects of `objects` rare on both a and b, straight from the context: a
// table whose cells overflowed agrees with another such table, not with this.
int rare_on_both(const Context& c, const std::vector<int>& objects, int a, int b) {
  int both = 0;
  for (int o : objects) {
    const auto first = c.rare_preds.begin() + c.rare_start[o];
    const auto end = c.rare_preds.begin() + c.rare_start[o + 1];
    both += std::find(first, end, a) != end && std::find(first, end, b) != end;
  }
  return both;
}

TEST(PairCounts, BitSetsAndWideCountsMatchObjectByObject) {
  const struct {
    int n, p, classes;
    double rare;
  } cases[] = {
      {1, 3, 2, 0.5},     // one object
      {63, 7, 2, 0.5},    // under one word, under one lane group
      {64, 8, 2, 0.4},    // one word, one lane group exactly
      {65, 9, 2, 0.6},    // one past each
      {200, 30, 2, 0.5},  // several words, a partial lane group
      {300, 17, 2, 0.1},  // sparse
      {130, 12, 3, 0.5},  // three classes: the general bit sets
      {65535, 3, 2, 1.0},  // the most objects 16-bit cells hold, each cell full
      {65536, 3, 2, 1.0},  // one more: 32-bit cells
      {70000, 4, 3, 0.9},  // 32-bit cells, three classes
  };
  std::uint32_t seed = 91;
  for (const auto& k : cases) {
    const Context c = two_valued_context(++seed, k.n, k.p, k.classes, k.rare);
    std::vector<int> list(k.n);
    for (int o = 0; o < k.n; ++o) list[o] = o;
    // A subset too, as a child node holds: every third object dropped.
    std::vector<int> part;
    for (int o = 0; o < k.n; ++o)
      if (o % 3 != 1) part.push_back(o);
    for (const std::vector<int>* objects : {&list, &part}) {
      const std::string what = "n " + std::to_string(k.n) + " p " + std::to_string(k.p) +
                               " classes " + std::to_string(k.classes) + " objects " +
                               std::to_string(objects->size());
      const int count = static_cast<int>(objects->size());
      PairCounts by_object, by_bits, by_wide;
      by_object.resize(c);
      by_bits.resize(c);
      by_wide.resize(c);
      by_object.count(c, objects->data(), count);
      EXPECT_EQ(by_object.both(k.p - 1), rare_on_both(c, *objects, 0, k.p - 1)) << what;
      if (!dulmet::counter_free::popcount_in_hardware()) continue;
      by_bits.wide = false;
      by_bits.count_bits(c, objects->data(), count);
      EXPECT_EQ(first_difference(c, by_object, by_bits), "") << what << ", bit sets";
      if (!dulmet::counter_free::wide_pair_counts_available()) continue;
      ASSERT_TRUE(by_wide.wide);
      by_wide.count_bits(c, objects->data(), count);
      EXPECT_EQ(first_difference(c, by_object, by_wide), "") << what << ", wide counts";
    }
  }
}

}  // namespace
