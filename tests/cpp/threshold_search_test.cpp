// The range search over one predictor's thresholds: evaluating out of order,
// passing over ranges on bounds and evaluating midpoints beyond the bar, it
// must still name the first threshold of least risk below the limit, as a
// plain scan in order does. The children are leaves counting misclassified
// objects, searched as the engines search them: the first child under the
// room the other's bound leaves, the second only when the first fits, each
// answering with its bound when it does not reach below it.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <vector>

#include "counter_free/threshold_search.h"

using dulmet::counter_free::ThresholdSearch;
using dulmet::counter_free::ThresholdValue;

namespace {

constexpr double kNone = std::numeric_limits<double>::infinity();

// Misclassified objects of a leaf holding labels[from..to-1].
double leaf_errors(const std::vector<int>& labels, int from, int to, int classes) {
  std::vector<int> counts(classes, 0);
  for (int t = from; t < to; ++t) ++counts[labels[t]];
  return (to - from) - *std::max_element(counts.begin(), counts.end());
}

// Labels in runs, so that thresholds tie and ranges of them can be passed over.
std::vector<int> run_labels(int n, int classes, int longest_run, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> label(0, classes - 1), run(1, longest_run);
  std::vector<int> labels;
  while (static_cast<int>(labels.size()) < n) {
    const int k = label(gen);
    for (int r = run(gen); r > 0 && static_cast<int>(labels.size()) < n; --r) labels.push_back(k);
  }
  return labels;
}

struct Found {
  int index;
  double value;
};

// Threshold j sends objects 0..j left; the first strictly least sum below `limit`.
Found scan_in_order(const std::vector<int>& labels, int classes, double limit) {
  const int n = static_cast<int>(labels.size());
  Found f{-1, 0.0};
  for (int j = 0; j + 1 < n; ++j) {
    const double sum = leaf_errors(labels, 0, j + 1, classes) + leaf_errors(labels, j + 1, n, classes);
    if (sum < limit && (f.index < 0 || sum < f.value)) f = {j, sum};
  }
  return f;
}

Found range_search(const std::vector<int>& labels, int classes, double limit, int* evaluated) {
  const int n = static_cast<int>(labels.size());
  const int count = n - 1;
  std::vector<double> moved(count);
  for (int j = 0; j < count; ++j) moved[j] = j + 1;  // one unit of weight per object
  ThresholdSearch search(count, limit, 0.0);
  search.set_moves(moved.data(), n);
  search.set_edge(leaf_errors(labels, 0, n, classes));
  *evaluated = 0;
  auto eval = [&](int j, double below, double left_known, double right_known) {
    ++*evaluated;
    ThresholdValue v;
    v.left = left_known;
    v.right = right_known;
    v.sum = v.left + v.right;
    if (!(v.sum < below)) return v;
    const double left = leaf_errors(labels, 0, j + 1, classes);
    const double left_room = below - right_known;
    v.left = std::max(left_known, std::min(left, left_room));
    v.sum = v.left + v.right;
    if (!(left < left_room)) return v;
    const double right = leaf_errors(labels, j + 1, n, classes);
    const double right_room = below - left;
    v.right = std::max(right_known, std::min(right, right_room));
    v.sum = v.left + v.right;
    v.exact = right < right_room;
    return v;
  };
  const int j = search.run(true, eval, [] { return false; });
  return {j, j >= 0 ? search.best_value() : 0.0};
}

TEST(ThresholdSearch, RangeSearchFindsTheFirstLeastThresholdOfAPlainScan) {
  struct Case {
    int n, classes, longest_run;
    double limit_over_optimum;  // the limit: the optimum plus this (kNone: no limit)
  };
  const Case cases[] = {
      {2, 2, 1, kNone}, {3, 2, 1, kNone},  {40, 2, 1, kNone}, {40, 2, 6, kNone},
      {200, 2, 12, kNone}, {200, 3, 8, kNone}, {300, 5, 20, kNone}, {200, 3, 8, 1.0},
      {200, 3, 8, 0.5}, {200, 2, 12, 0.0},   {300, 5, 20, 2.0}, {120, 4, 3, 0.0},
  };
  for (const Case& k : cases) {
    for (unsigned seed = 1; seed <= 25; ++seed) {
      const std::vector<int> labels = run_labels(k.n, k.classes, k.longest_run, seed);
      const double optimum = scan_in_order(labels, k.classes, kNone).value;
      const double limit = k.limit_over_optimum == kNone ? kNone : optimum + k.limit_over_optimum;
      const Found want = scan_in_order(labels, k.classes, limit);
      int evaluated = 0;
      const Found got = range_search(labels, k.classes, limit, &evaluated);
      SCOPED_TRACE(testing::Message() << "n " << k.n << ", classes " << k.classes << ", run "
                                      << k.longest_run << ", limit " << limit << ", seed " << seed);
      EXPECT_EQ(got.index, want.index);
      if (want.index >= 0) {
        EXPECT_EQ(got.value, want.value);
      }
      EXPECT_LE(evaluated, k.n - 1);  // no threshold evaluated twice
    }
  }
}

}  // namespace
