// Expected risks under priors and losses near the ends of the double range
// or far apart: whether a prior times a loss overflows, a weight underflows
// or small weights vanish beside large ones, requests with the counter-free
// bit (one thread, eight, the root in chunks) give the outputs of counter
// mode bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/output_diff.h"
#include "support/problem.h"
#include "support/root_chunks.h"

namespace dulmet_test {
namespace {

const int kDepthTypes[] = {0, 1, 4, 5};

// The first way in which a counter-free run differs from counter mode.
std::string counter_free_difference(const Data& d, Options o) {
  const Result counting = run(d, o);
  const int base = o.algotype;
  o.algotype = with_threads(base, 1);
  if (std::string s = first_output_difference(counting, run(d, o)); !s.empty()) return "1 thread: " + s;
  if (o.maxsize != 0) return {};
  o.algotype = with_threads(base, 8);
  if (std::string s = first_output_difference(counting, run(d, o)); !s.empty()) return "8 threads: " + s;
  o.algotype = base;
  if (std::string s = first_output_difference(counting, run_in_chunks(d, o, 3)); !s.empty())
    return "3 chunks: " + s;
  return {};
}

// Seeded data of `nobs` objects, 3 ordered predictors and K classes, with
// these priors and the losses `off` off the diagonal (cycled).
Data weighted(std::uint32_t seed, int nobs, const std::vector<double>& prior,
              const std::vector<double>& off) {
  DataRecipe recipe;
  recipe.nobs = nobs;
  recipe.npred = 3;
  recipe.values = 6;
  recipe.classes = static_cast<int>(prior.size());
  recipe.measure = 3;
  Data d = make_data(seed, recipe);
  d.prior = prior;
  const int K = recipe.classes;
  std::size_t next = 0;
  for (int j = 0; j < K; ++j)
    for (int c = 0; c < K; ++c) d.lossm[j * K + c] = c == j ? 0.0 : off[next++ % off.size()];
  return d;
}

TEST(CounterFreeWeights, ExtremePriorsAndLossesGiveTheCountingOutputs) {
  const double big = std::numeric_limits<double>::max();
  const double tiny = std::numeric_limits<double>::denorm_min();
  const struct {
    const char* what;
    int nobs, maxdepth;
    std::vector<double> prior, off;
  } cases[] = {
      {"prior times loss overflows", 14, 3, {1e307, 1e306, 1e306}, {1e50, 1.0, 3e49, 1e-3, 2e50, 7.0}},
      {"prior times count overflows", 6, 3, {8e307, 8e307}, {1.0, 2.0}},
      {"largest prior, unit losses", 12, 4, {big, 1.0}, {1.0, 1.0}},
      {"largest losses", 12, 4, {0.5, 0.25, 0.25}, {big, 1.0, big, 2.0, 1e-300, big}},
      {"loss sum overflows", 16, 3, {1.0, 1.0, 1.0}, {1e308, 1e308}},
      {"weights just below overflow", 16, 4, {1e290, 3e289}, {1e15, 2e16}},
      {"tiny priors, huge losses", 14, 3, {1e-300, 1e-10, 1.0}, {1e300, 1.0, 1e-5, 1e200, 5.0, 1e250}},
      {"denormal priors", 10, 3, {tiny, 4 * tiny, 1e-310}, {1.0, 3.0, 1e10}},
      {"denormal losses", 12, 3, {1.0, 2.0}, {tiny, 1e-320}},
      {"priors far apart", 14, 4, {1e-200, 1e200}, {1e-100, 1e100}},
      // A node's share of the light classes rounds below the normal doubles.
      {"shares underflow", 10, 3, {1.07481e-265, 2.70153e-84, 3.60844e+89},
       {2.21239e-28, 7.86358e-225, 1.78058e+200, 8.2407e-255, 8.26177e+187, 1.37253e-61}},
  };
  for (const auto& c : cases) {
    for (std::uint32_t seed = 1; seed <= 16; ++seed) {
      const Data d = weighted(seed, c.nobs, c.prior, c.off);
      for (int type : kDepthTypes) {
        Options o;
        o.measurecode = 3;
        o.maxdepth = c.maxdepth;
        o.algotype = type;
        EXPECT_EQ(counter_free_difference(d, o), "")
            << c.what << ", seed " << seed << ", algotype " << type;
      }
      Options size;
      size.measurecode = 3;
      size.maxdepth = c.maxdepth;
      size.maxsize = 4;
      size.algotype = 5;
      EXPECT_EQ(counter_free_difference(d, size), "") << c.what << ", seed " << seed << ", leaf limit";
    }
  }
}

// A weight 10^e: e uniform in a range that reaches both ends of the doubles.
double weight(std::mt19937& rng, double lowest, double highest) {
  return std::pow(10.0, std::uniform_real_distribution<double>(lowest, highest)(rng));
}

TEST(CounterFreeWeights, RandomHugePriorsAndLossesGiveTheCountingOutputs) {
  std::mt19937 rng(20261225);
  std::vector<std::string> differences;
  for (int round = 0; round < 600 && differences.size() < 10; ++round) {
    DataRecipe recipe;
    recipe.nobs = 6 + static_cast<int>(rng() % 30);
    recipe.npred = 1 + static_cast<int>(rng() % 4);
    recipe.values = 2 + static_cast<int>(rng() % 8);
    recipe.classes = 2 + static_cast<int>(rng() % 3);
    recipe.ndep = 1 + static_cast<int>(rng() % 4 == 0);
    recipe.measure = 3;
    Data d = make_data(rng(), recipe);
    // Huge weights; weights of every size; weights far apart within the
    // range where nothing rounds to zero or overflows.
    const struct {
      double prior_low, prior_high, loss_low, loss_high;
    } ranges[] = {{0.0, 308.25, -5.0, 300.0}, {-308.0, 308.25, -308.0, 300.0}, {-20.0, 20.0, -20.0, 20.0}};
    const auto& range = ranges[round % 3];
    for (double& p : d.prior) p = weight(rng, range.prior_low, range.prior_high);
    for (double& l : d.lossm)
      if (l != 0.0) l = rng() % 8 == 0 ? 0.0 : weight(rng, range.loss_low, range.loss_high);
    Options o;
    o.measurecode = 3;
    o.maxdepth = 2 + static_cast<int>(rng() % 3);
    o.algotype = kDepthTypes[rng() % 4];
    if (rng() % 5 == 0) {
      o.maxsize = 2 + static_cast<int>(rng() % 3);
      o.algotype = 5;
    }
    if (std::string s = counter_free_difference(d, o); !s.empty())
      differences.push_back("round " + std::to_string(round) + " algotype " + std::to_string(o.algotype) +
                            " maxdepth " + std::to_string(o.maxdepth) + " maxsize " +
                            std::to_string(o.maxsize) + ": " + s);
  }
  for (const std::string& s : differences) ADD_FAILURE() << s;
}

}  // namespace
}  // namespace dulmet_test
