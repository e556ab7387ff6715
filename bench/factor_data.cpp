#include "factor_data.h"

#include <cstdio>
#include <random>

namespace dulmet_bench {

bool factor_data(const std::string& shape, BenchData* out) {
  int n = 0, levels = 0, ordered = 0, classes = 0;
  if (std::sscanf(shape.c_str(), "%dx%d+%d/c%d", &n, &levels, &ordered, &classes) != 4 || n < levels ||
      levels < 2 || levels > 31 || ordered < 0 || classes < 2)
    return false;
  std::mt19937 rng(static_cast<std::uint32_t>(n * 131 + levels * 7 + ordered * 3 + classes));
  BenchData& d = *out;
  d = BenchData{};
  d.name = shape;
  d.nobs = n;
  d.npred = 1 + ordered;
  d.x.assign(static_cast<std::size_t>(n) * d.npred, 0.0);
  d.classes.assign(n, 0.0);
  d.predtype.assign(d.npred, 0);
  d.predtype[0] = 1;
  std::uniform_int_distribution<int> level(1, levels), cls(1, classes), noise(1, 1000);
  // "/noise": the classes and values drawn apart from the categories, as
  // a fit to data that carry no signal.
  const bool noise_only = shape.size() > 6 && shape.compare(shape.size() - 6, 6, "/noise") == 0;
  std::bernoulli_distribution leans(noise_only ? 0.0 : 0.6);
  std::uniform_int_distribution<int> spread_value(1, 1000000);
  std::vector<int> lean(levels + 1);
  for (int c = 1; c <= levels; ++c) lean[c] = cls(rng);
  for (int o = 0; o < n; ++o) {
    const int c = o < levels ? o + 1 : level(rng);  // every category present
    const int k = leans(rng) ? lean[c] : cls(rng);
    d.x[o] = c;
    d.classes[o] = k;
    for (int q = 1; q <= ordered; ++q)
      d.x[static_cast<std::size_t>(q) * n + o] =
          noise_only ? spread_value(rng) : noise(rng) + 150 * ((k + q) % classes);
  }
  // For sums of squares: the class code plus noise, from a generator of its
  // own so the class data stay as they were.
  std::mt19937 real_rng(static_cast<std::uint32_t>(n * 17 + levels));
  std::normal_distribution<double> spread(0.0, 0.5);
  for (double k : d.classes) d.real.push_back(k + spread(real_rng));
  // For the expected risk: class shares as priors, unit losses.
  std::vector<int> count(classes, 0);
  for (double k : d.classes) ++count[static_cast<int>(k) - 1];
  for (int k = 0; k < classes; ++k) d.prior.push_back(static_cast<double>(count[k]) / n);
  for (int j = 0; j < classes; ++j)
    for (int k = 0; k < classes; ++k) d.lossm.push_back(j == k ? 0.0 : 1.0);
  return true;
}

}  // namespace dulmet_bench
