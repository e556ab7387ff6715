#include <cmath>
#include <cstddef>
#include <vector>

#include "measures/measures.h"
#include "search/failure.h"

namespace dulmet {

// The detour through p and S fixes the rounding of the result.
double expected_risk_of_counts(int K, const int* f, const double* prior, const double* loss,
                               const int* N, double* p, double* r) {
  if (K < 1) return 0.0;
  std::vector<double> local;
  if (!p || !r) {
    local.resize(2 * static_cast<std::size_t>(K));
    p = local.data();
    r = p + K;
  }
  for (int c = 0; c < K; ++c)
    p[c] = (static_cast<double>(f[c]) * prior[c]) / static_cast<double>(N[c]);
  double s = 0.0;
  for (int c = 0; c < K; ++c) s += p[c];
  for (int c = 0; c < K; ++c) p[c] = p[c] / s;
  for (int j = 0; j < K; ++j) {
    const double* column = loss + static_cast<std::ptrdiff_t>(j) * K;
    double sum = 0.0;
    for (int c = 0; c < K; ++c) sum += p[c] * column[c];
    r[j] = sum;
  }
  double m = NAN;
  for (int j = 0; j < K; ++j)
    if (!std::isnan(r[j]) && (std::isnan(m) || r[j] < m)) m = r[j];
  return s * m;
}

}  // namespace dulmet

// Its own p and r can fail to be had: the failure is noted, the risk NaN.
extern "C" double calculateriska(const int* K, const int* f, const double* prior,
                                 const double* loss, const int* N) {
  double risk = NAN;
  dulmet::at_c_boundary(
      [&] { risk = dulmet::expected_risk_of_counts(*K, f, prior, loss, N, nullptr, nullptr); });
  return risk;
}
