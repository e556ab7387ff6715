// Node measures: exact bits of the leaf risks and the strict stopping test.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "measures/measures.h"
#include "search/state.h"
#include "support/problem.h"

using namespace dulmet_test;

namespace {
// A data set with the given response columns (column-major) and one
// constant ordered predictor.
Data responses(const std::vector<double>& y, int ndep = 1) {
  // The number of objects follows from the length of y, which must be a multiple of ndep: eight
  // values with two responses give four objects. The predictor is only there to make the data set
  // complete, as these tests evaluate nodes and never split them.
  Data d;
  d.ndep = ndep;
  d.nobs = static_cast<int>(y.size()) / ndep;
  d.npred = 1;
  d.x.assign(d.nobs, 1.0);
  d.predtype = {0};
  d.y = y;
  return d;
}

// Random data of `nobs` objects with one ordered predictor.
DataRecipe shape(int nobs, int ndep, int classes, int measure) {
  DataRecipe s;
  s.nobs = nobs;
  s.npred = 1;
  s.ndep = ndep;
  s.classes = classes;
  s.measure = measure;
  return s;
}

// The code may carry the callback bit (128) on top of the measure number.
Options with_measure(int code, double minh = 0.0) {
  Options o;
  o.measurecode = code;
  o.minh = minh;
  return o;
}

// Evaluates a node under the current global state, so a StateScope with the data and measure must
// be alive. The list holds object numbers counted from 1.
double heterogeneity(const std::vector<int>& list) {
  const int n = static_cast<int>(list.size());
  return getheterogeneity(&n, list.data());
}

std::vector<int> all_objects(int nobs) {
  std::vector<int> list(nobs);
  std::iota(list.begin(), list.end(), 1);
  return list;
}

// A random non-empty subset of 1..nobs in random order.
std::vector<int> random_node(std::mt19937& rng, int nobs) {
  // Shuffling before the cut makes the kept part a random subset; cutting first would always keep
  // the lowest numbers. At least one object stays, since the sums are divided by the node size.
  std::vector<int> list = all_objects(nobs);
  std::shuffle(list.begin(), list.end(), rng);
  list.resize(std::uniform_int_distribution<int>(1, nobs)(rng));
  return list;
}

// The expected risk of one response column, written out in the order the
// result's rounding depends on: weights, their sum, shares, loss products
// by assigned class, the smallest number.
double expected_risk_in_order(int K, const int* f, const double* prior, const double* loss,
                              const int* N) {
  if (K < 1) return 0.0;
  std::vector<double> w(K);
  double s = 0.0;
  // The product is formed before the division. Dividing first would be equal on paper but could
  // change the last bit, and the callers compare exactly.
  for (int c = 0; c < K; ++c) w[c] = (static_cast<double>(f[c]) * prior[c]) / static_cast<double>(N[c]);
  for (int c = 0; c < K; ++c) s += w[c];
  // Starting from NaN lets the first real number be taken whatever its size, and leaves NaN as the
  // result if no assigned class gives a number.
  double m = std::numeric_limits<double>::quiet_NaN();
  for (int j = 0; j < K; ++j) {
    double r = 0.0;
    for (int c = 0; c < K; ++c) r += (w[c] / s) * loss[j * K + c];
    // NaN risks are skipped explicitly, so the outcome does not depend on where in the class order
    // they occur.
    if (!std::isnan(r) && (std::isnan(m) || r < m)) m = r;
  }
  // The shares were divided by s, so the minimum is scaled back here. The detour cancels on paper
  // but not in rounding. With s = 0 the shares are 0 / 0 and the result is NaN, so a node needs at
  // least one positive weight.
  return s * m;
}

// The same quantity as the textbook minimum, rounded differently.
double expected_risk_direct(int K, const int* f, const double* prior, const double* loss,
                            const int* N) {
  // No normalisation by the weight sum here: every term is added as it stands, which makes this an
  // independent check of the value but not of its last bits.
  double best = std::numeric_limits<double>::infinity();
  for (int j = 0; j < K; ++j) {
    double r = 0.0;
    for (int c = 0; c < K; ++c) r += loss[j * K + c] * prior[c] * f[c] / N[c];
    best = std::min(best, r);
  }
  return best;
}

// Input for one response column with K classes: f counts the node's objects per class, N those of
// the whole data set. The loss for assigning class j to an object of class c is at loss[j * K +
// c].
struct CountsCase {
  int K;
  std::vector<int> f, N;
  std::vector<double> prior, loss;
};

// Draws counts that could come from a real node: f never exceeds N and N is never zero. The priors
// are drawn independently and need not sum to 1, which the formula does not require.
CountsCase random_counts(std::mt19937& rng, int K) {
  CountsCase c{K, {}, {}, {}, {}};
  std::uniform_int_distribution<int> count(0, 9);
  std::uniform_real_distribution<double> p(0.05, 1.0), l(0.1, 4.0);
  for (int k = 0; k < K; ++k) {
    c.f.push_back(count(rng));
    c.N.push_back(c.f.back() + 1 + count(rng));
    c.prior.push_back(p(rng));
  }
  // This cannot push f[0] above N[0], because N was drawn at least one larger: f = 4 with N = 5
  // becomes 5 of 5.
  c.f[0] += 1;  // a non-empty node
  for (int j = 0; j < K; ++j)
    for (int r = 0; r < K; ++r) c.loss.push_back(r == j ? 0.0 : l(rng));
  return c;
}

double calculate(const CountsCase& c) {
  return calculateriska(&c.K, c.f.data(), c.prior.data(), c.loss.data(), c.N.data());
}
}  // namespace

TEST(SumOfSquares, OnePassBitsForTheDocumentedNodes) {
  // The expected values follow from the sum of squares less the squared sum over n: for 1, 2, 3, 4
  // that is 30 - 100 / 4 = 5. For three times 0.1 the exact answer is 0, and the tiny negative
  // number is pure rounding that must be preserved.
  struct Case {
    std::vector<double> y;
    int ndep;
    double sse;
  } cases[] = {
      {{0.1, 0.1, 0.1}, 1, -3.469446951953614e-18},  // not clamped at zero
      {{1, 2, 3, 4}, 1, 5.0},
      {{7.25}, 1, 0.0},
      {{1, 2, 3, 4, 0, 0, 2, 2}, 2, 9.0},  // columns sum: 5 + 4
  };
  for (const Case& c : cases) {
    Data d = responses(c.y, c.ndep);
    StateScope scope(d, with_measure(0));
    EXPECT_EQ(heterogeneity(all_objects(d.nobs)), c.sse) << "first response " << c.y[0];
  }
}

TEST(SumOfSquares, RoundsInTheNodeOrder) {
  std::mt19937 rng(11);
  Data d = make_data(5, shape(30, 2, 2, 0));
  StateScope scope(d, with_measure(0));
  bool order_mattered = false;
  for (int trial = 0; trial < 50; ++trial) {
    std::vector<int> list = random_node(rng, d.nobs);
    // The total is carried through the columns: the second column's squares are added to it before
    // that column's correction is subtracted. Summing finished columns instead could round
    // differently.
    double a = 0.0;
    for (int k = 0; k < d.ndep; ++k) {
      double s = 0.0, q = 0.0;
      for (int o : list) {
        const double y = d.y[k * d.nobs + o - 1];
        s += y;
        q += y * y;
      }
      a = (a + q) - (s * s) / static_cast<double>(list.size());
    }
    EXPECT_EQ(heterogeneity(list), a);
    std::vector<int> reversed(list.rbegin(), list.rend());
    // Reversing the list changes only the order of the additions. Not every node shows a
    // difference, so one among the fifty trials is enough.
    order_mattered |= heterogeneity(reversed) != a;
  }
  EXPECT_TRUE(order_mattered) << "no node showed the order dependence this test relies on";
}

TEST(Misclassification, CountsWhatTheMajorityClassMisses) {
  // In each column, the objects outside the largest class are counted. Objects 2 and 3 have
  // classes 1 and 2, a tie that still misses one. Node {4, 1} has classes 2 and 1 in the first
  // column and 1 and 3 in the second, so it misses one in each.
  struct Case {
    std::vector<double> y;
    int ndep;
    std::vector<int> node;
    double misclassified;
  } cases[] = {
      {{1, 1, 2, 3, 1}, 1, {1, 2, 3, 4, 5}, 2},
      {{1, 1, 2, 3, 1}, 1, {4}, 0},
      {{1, 1, 2, 3, 1}, 1, {2, 3}, 1},
      {{1, 1, 2, 2, 3, 1, 1, 1}, 2, {1, 2, 3, 4}, 3},  // 2 + 1 over the columns
      {{1, 1, 2, 2, 3, 1, 1, 1}, 2, {4, 1}, 2},        // 1 + 1
  };
  for (const Case& c : cases) {
    Data d = responses(c.y, c.ndep);
    StateScope scope(d, with_measure(1));
    EXPECT_EQ(heterogeneity(c.node), c.misclassified) << "node of " << c.node.size();
  }
}

TEST(ExpectedRisk, CalculateriskaKeepsItsOperationOrder) {
  std::mt19937 rng(3);
  bool detour_mattered = false;
  for (int K : {1, 2, 3, 5, 8}) {
    for (int trial = 0; trial < 40; ++trial) {
      const CountsCase c = random_counts(rng, K);
      const double got = calculate(c);
      EXPECT_EQ(got, expected_risk_in_order(K, c.f.data(), c.prior.data(), c.loss.data(), c.N.data()))
          << "K " << K;
      const double direct = expected_risk_direct(K, c.f.data(), c.prior.data(), c.loss.data(), c.N.data());
      // The tolerance is relative for risks above 1 and absolute below, so a risk near zero is not
      // held to an impossibly small margin.
      EXPECT_NEAR(got, direct, 1e-12 * std::max(1.0, std::fabs(direct))) << "K " << K;
      // Records whether the two formulas ever differ in their bits. If they never did, the exact
      // comparison above could not tell one order of operations from the other.
      detour_mattered |= got != direct;
    }
  }
  EXPECT_TRUE(detour_mattered) << "no case separated the detour from the direct minimum";
}

TEST(ExpectedRisk, MinimumPassesOverNaNAndNoClassesGiveZero) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  CountsCase c{3, {2, 1, 1}, {4, 2, 2}, {0.5, 0.25, 0.25}, {0, 1, 1, 1, 0, 1, 1, 1, 0}};
  // w = (0.25, 0.125, 0.125), S = 0.5, p = (0.5, 0.25, 0.25): r = (0.5, 0.75, 0.75).
  EXPECT_EQ(calculate(c), 0.25);
  c.loss[0] = nan;  // r(1) is not a number; the smallest of the rest wins
  // Only the two risks of 0.75 remain, so the result is 0.5 x 0.75 = 0.375.
  EXPECT_EQ(calculate(c), 0.375);
  for (double& l : c.loss) l = nan;
  EXPECT_TRUE(std::isnan(calculate(c)));
  // With no classes the answer is 0, even though the loss table still holds nothing but NaN at
  // this point.
  const int none = 0;
  EXPECT_EQ(calculateriska(&none, c.f.data(), c.prior.data(), c.loss.data(), c.N.data()), 0.0);
}

TEST(ExpectedRisk, NodeRiskSumsThePerColumnRisksOverTheirOwnSegments) {
  std::mt19937 rng(8);
  const int K = 3;
  Data d = make_data(21, shape(25, 2, K, 3));
  StateScope scope(d, with_measure(3));
  // Class totals over all objects, not just the node, with column k starting at k * K. Priors use
  // the same offsets and the loss tables k * K * K, so the second column's table starts at 9.
  // Reading the first column's segment twice would give a wrong sum.
  std::vector<int> N(2 * K, 0);
  for (int k = 0; k < 2; ++k)
    for (int o = 0; o < d.nobs; ++o) ++N[k * K + static_cast<int>(d.y[k * d.nobs + o]) - 1];
  for (int trial = 0; trial < 40; ++trial) {
    std::vector<int> list = random_node(rng, d.nobs);
    std::vector<int> f(2 * K, 0);
    for (int k = 0; k < 2; ++k)
      for (int o : list) ++f[k * K + static_cast<int>(d.y[k * d.nobs + o - 1]) - 1];
    double e = 0.0;
    for (int k = 0; k < 2; ++k)
      e += expected_risk_in_order(K, &f[k * K], &d.prior[k * K], &d.lossm[k * K * K], &N[k * K]);
    EXPECT_EQ(heterogeneity(list), e);
  }
}

TEST(ExpectedRisk, ZeroOneLossWithDataPriorsIsTheMisclassifiedShare) {
  std::mt19937 rng(4);
  for (int K : {2, 3, 4}) {
    Data d = make_data(30 + K, shape(40, 1, K, 3));
    std::vector<int> N(K, 0);
    for (double y : d.y) ++N[static_cast<int>(y) - 1];
    d.prior.clear();
    d.lossm.clear();
    // With a prior of N / nobs, a class weighs f * prior / N = f / nobs. Under zero-one loss,
    // assigning class j then costs the share of the other classes, and the minimum leaves out the
    // largest: 6 objects missed out of 40 give 0.15.
    for (int c = 0; c < K; ++c) d.prior.push_back(static_cast<double>(N[c]) / d.nobs);
    for (int j = 0; j < K; ++j)
      for (int c = 0; c < K; ++c) d.lossm.push_back(c == j ? 0.0 : 1.0);
    // The nodes are drawn once, up front, so that both measures judge the same ones.
    std::vector<std::vector<int>> nodes;
    for (int t = 0; t < 30; ++t) nodes.push_back(random_node(rng, d.nobs));
    std::vector<double> misclassified;
    {
      // The inner block ends this state before the one for measure 3 is set up.
      StateScope scope(d, with_measure(1));
      for (const auto& node : nodes) misclassified.push_back(heterogeneity(node));
    }
    StateScope scope(d, with_measure(3));
    for (std::size_t t = 0; t < nodes.size(); ++t)
      EXPECT_NEAR(heterogeneity(nodes[t]), misclassified[t] / d.nobs, 1e-12) << "K " << K;
  }
}

TEST(ExpectedRisk, RootRiskIsTheBestPriorWeightedLoss) {
  const int K = 4;
  Data d = make_data(17, shape(30, 1, K, 3));
  StateScope scope(d, with_measure(3));
  double best = std::numeric_limits<double>::infinity();
  for (int j = 0; j < K; ++j) {
    // In the root f equals N for every class, so the class weights reduce to the priors and the
    // counts drop out.
    double r = 0.0;
    for (int c = 0; c < K; ++c) r += d.prior[c] * d.lossm[j * K + c];
    best = std::min(best, r);
  }
  EXPECT_NEAR(heterogeneity(all_objects(d.nobs)), best, 1e-12);
}

TEST(Heterogeneity, TwoColumnsSumUnderEveryMeasure) {
  for (int measure : {0, 1, 3}) {
    Data d = make_data(40 + measure, shape(20, 2, 3, measure));
    if (measure == 0)  // integers keep every sum exact, so the two orders agree
      for (double& y : d.y) y = std::floor(y * 4);
    const std::vector<int> node = {3, 1, 4, 15, 9, 2, 6, 5};
    double sum = 0.0;
    for (int k = 0; k < 2; ++k) {
      // A one-response copy of column k. For measure 3 it also needs its own 3 priors and 9 losses
      // cut out, because a single-column data set reads them from the start.
      Data column = d;
      column.ndep = 1;
      column.y.assign(d.y.begin() + k * d.nobs, d.y.begin() + (k + 1) * d.nobs);
      if (measure == 3) {
        column.prior.assign(d.prior.begin() + 3 * k, d.prior.begin() + 3 * (k + 1));
        column.lossm.assign(d.lossm.begin() + 9 * k, d.lossm.begin() + 9 * (k + 1));
      }
      // This scope ends with each pass, so the two-column state below is set up afresh after both
      // single columns are done.
      StateScope scope(column, with_measure(measure));
      sum += heterogeneity(node);
    }
    StateScope scope(d, with_measure(measure));
    EXPECT_EQ(heterogeneity(node), sum) << "measure " << measure;
  }
}

TEST(Heterogeneity, CallbackBitAndUnknownCodesGiveZero) {
  // The first three codes are the callback bit plus measures 0, 1 and 3; the last three have no
  // callback bit and name no built-in measure.
  for (int code : {128, 129, 131, 2, 5, 127}) {
    const int measure = code & 127;
    const bool classes = measure == 1 || measure == 3;
    // Measures 1 and 3 need class labels as the response, while the other codes get plain numbers.
    // For code 128 those give a sum of squares of 55 - 225 / 5 = 10.
    Data d = classes ? make_data(2, shape(12, 1, 3, 3))
                     : responses({1, 2, 3, 4, 5});
    const std::vector<int> node = all_objects(d.nobs);
    // The same node is first measured without the callback bit. A zero with the bit set proves
    // something only if the built-in measure is not zero itself.
    double builtin = 0.0;
    if (code & 128) {
      StateScope scope(d, with_measure(measure));
      builtin = heterogeneity(node);
    }
    StateScope scope(d, with_measure(code));
    EXPECT_EQ(heterogeneity(node), 0.0) << "code " << code;
    if (code & 128) {
      EXPECT_NE(builtin, 0.0) << "code " << code << " has no built-in risk to hide";
    }
  }
}

TEST(VeryHomogeneous, StrictAtTheThresholdOfEachMeasure) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The nearest doubles above the thresholds: 1.0 / 4 is exactly 0.25, which must fail against
  // 0.25 and pass against the next number up.
  const double up = std::nextafter(0.25, 1.0), one_up = std::nextafter(1.0, 2.0);
  // Thresholds a row does not use are filled in to expose a wrong choice. In the first row,
  // reading 9 instead of 0.25 would turn the answer to true. A NaN must never count as
  // homogeneous, however large the threshold.
  struct Case {
    int measure;
    double minh, normmss, normrisk, h;
    int n;
    bool homogeneous;
  } cases[] = {
      // Regression and unknown codes: h / n against normmss.
      {0, 9, 0.25, 9, 1.0, 4, false},
      {0, 9, up, 9, 1.0, 4, true},
      {5, 9, up, 9, 1.0, 4, true},
      {0, 9, up, 9, nan, 4, false},
      // Misclassification: h / n against minh.
      {1, 0.25, 9, 9, 1.0, 4, false},
      {1, up, 0, 0, 1.0, 4, true},
      {1, 9, 9, 9, nan, 4, false},
      // Expected risk: h itself against normrisk.
      {3, 9, 9, 1.0, 1.0, 4, false},
      {3, 0, 0, one_up, 1.0, 4, true},
      {3, 9, 9, 0.5, 1.0, 4, false},  // h / n = 0.25 would pass
      {3, 9, 9, 9, nan, 4, false},
  };
  for (const Case& c : cases) {
    for (int cb : {0, 1}) {  // the rule ignores the callback bit
      // The globals are set directly instead of through a StateScope, so the thresholds are
      // exactly the numbers in the table and not derived from data.
      dulmet::measure = c.measure;
      dulmet::callback = cb;
      dulmet::minh = c.minh;
      dulmet::normmss = c.normmss;
      dulmet::normrisk = c.normrisk;
      EXPECT_EQ(veryhomogeneous(&c.h, &c.n) != 0, c.homogeneous)
          << "measure " << c.measure << " h " << c.h << " callback " << cb;
    }
  }
  // The last pass leaves the global callback flag at 1, so it is cleared before other tests run.
  dulmet::callback = 0;
}
