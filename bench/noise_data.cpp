/*
 * Builds a synthetic classification data set from a shape string. One generator, seeded from the
 * shape, shuffles the predictor columns in turn and then draws the classes, so a shape gives the
 * same data on each run. The priors are counted from the classes drawn, and *out is written only
 * on success.
 */
#include "noise_data.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <vector>

namespace dulmet_bench {

bool noise_data(const std::string& shape, BenchData* out) {
  int n = 0, p = 0, classes = 0;
  if (std::sscanf(shape.c_str(), "%dx%d/c%d", &n, &p, &classes) != 3 || n < 2 || p < 1 ||
      classes < 2 || classes > 16)
    return false;
  std::uint64_t state = 20261226u + static_cast<std::uint64_t>(n) * 31 + p * 7 + classes;
  auto next = [&] {
    // A linear congruential step that wraps modulo 2^64. The low bits of such a generator repeat
    // with short periods, so the top 31 are returned.
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return state >> 33;
  };
  BenchData d;
  d.name = "noise" + shape;
  d.nobs = n;
  d.npred = p;
  d.predtype.assign(p, 0);
  d.x.resize(static_cast<std::size_t>(n) * p);
  // Each column a random permutation of the ranks 1..n: distinct uniform
  // values, rank-coded.
  std::vector<int> ranks(n);
  for (int q = 0; q < p; ++q) {
    std::iota(ranks.begin(), ranks.end(), 1);
    // Fisher-Yates shuffle: position t swaps with one of 0..t.
    for (int t = n - 1; t > 0; --t) std::swap(ranks[t], ranks[next() % (t + 1)]);
    for (int o = 0; o < n; ++o) d.x[static_cast<std::size_t>(q) * n + o] = ranks[o];
  }
  d.classes.resize(n);
  for (double& c : d.classes) c = 1.0 + static_cast<double>(next() % classes);
  d.prior.assign(classes, 0.0);
  for (double c : d.classes) d.prior[static_cast<int>(c) - 1] += 1.0 / n;
  d.lossm.assign(static_cast<std::size_t>(classes) * classes, 0.0);
  for (int k = 0; k < classes; ++k)
    for (int j = 0; j < classes; ++j)
      if (j != k) d.lossm[static_cast<std::size_t>(j) * classes + k] = 1.0 + k;
  *out = std::move(d);
  return true;
}

}  // namespace dulmet_bench
