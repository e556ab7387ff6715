/*
 * Computes the risk of a node, given as a list of object numbers, summed over the ndep responses.
 * getheterogeneity selects an external callback or a built-in measure from the search state. The
 * class-based measures first count the node's objects per class, in the shared scratch when it is
 * set and otherwise in vectors kept here. veryhomogeneous then tests a finished risk against the
 * threshold for the measure.
 */
#include <algorithm>
#include <limits>
#include <vector>

#include "hooks/callbacks.h"
#include "measures/measures.h"
#include "search/failure.h"
#include "search/state.h"

namespace dulmet {
MeasureScratch measure_scratch;

namespace {
// Scratch for callers that run outside a driver call; kept between calls so
// that a node evaluation allocates only when the class range grows.
template <class T>
T* scratch_or(T* shared, std::vector<T>& local, std::size_t count) {
  // Shared scratch is returned without a size check, so its owner must have sized it for the
  // current class range. Old contents remain, and callers clear what they use.
  if (shared) return shared;
  if (local.size() < count) local.resize(count);
  return local.data();
}
}  // namespace
}  // namespace dulmet

using namespace dulmet;

namespace {
int misclassified(int n, const int* list) {
  static std::vector<int> local;
  int* count = scratch_or(measure_scratch.classcount, local, static_cast<std::size_t>(maxmaxyi) + 1);
  unsigned misclassified = 0;
  for (int k = 1; k <= ndep; ++k) {
    const int classes = maxyi[k - 1];
    std::fill(count, count + classes, 0);
    const ByObject<int> column(yi + column_start(k, nobs));
    for (int t = 0; t < n; ++t) ++count[column[list[t]] - 1];
    int sum = 0, largest = 0;
    for (int c = 0; c < classes; ++c) {
      sum += count[c];
      largest = std::max(largest, count[c]);
    }
    // Everything outside the largest class counts as an error: counts 5, 3, 2 give 10 - 5 = 5.
    misclassified += static_cast<unsigned>(sum - largest);
  }
  return static_cast<int>(misclassified);
}

double expected_risk(int n, const int* list) {
  static std::vector<int> local;
  int* f = scratch_or(measure_scratch.nodefreq, local, static_cast<std::size_t>(ntotclass));
  getclassfreq(&n, list, f);
  double e = 0.0;
  int o = 0, q = 0;
  for (int k = 1; k <= ndep; ++k) {
    const int K = maxyi[k - 1];
    // Counts advance by K but loss matrices by K * K: after a response with 2 classes, the next
    // starts at f + 2 and lossm + 4.
    e += expected_risk_of_counts(K, f + o, prior + o, lossm + q, classfreqy + o,
                                 measure_scratch.p, measure_scratch.r);
    o += K;
    q += K * K;
  }
  return e;
}

}  // namespace

extern "C" {
double getheterogeneity(const int* n, const int* list) {
  if (callback != 0) return getexternheterogeneity(n, list);
  switch (measure) {
    case 0: return getsse(n, list);
    case 1: return static_cast<double>(getmisclassification(n, list));
    case 3: return getexpectedrisk(n, list);
    default: return 0.0;
  }
}

// One-pass formula, not clamped: its rounding depends on the object order.
double getsse(const int* n, const int* list) {
  double a = 0.0;
  const double count = static_cast<double>(*n);
  for (int k = 1; k <= ndep; ++k) {
    const ByObject<double> column(yr + column_start(k, nobs));
    double s = 0.0, q = 0.0;
    for (int t = 0; t < *n; ++t) {
      double y = column[list[t]];
      s += y;
      q += y * y;
    }
    // Sum of squares about the mean: values 1, 2, 3 give 14 - 36 / 3 = 2. An empty node gives NaN
    // through 0 / 0.
    a = (a + q) - (s * s) / count;
  }
  return a;
}

// Outside a driver call the measures take scratch of their own, which can
// fail; the failure is noted and the result is 0 (NaN for a risk).
int getmisclassification(const int* n, const int* list) {
  int result = 0;
  at_c_boundary([&] { result = misclassified(*n, list); });
  return result;
}

double getexpectedrisk(const int* n, const int* list) {
  double result = std::numeric_limits<double>::quiet_NaN();
  at_c_boundary([&] { result = expected_risk(*n, list); });
  return result;
}

void getclassfreq(const int* n, const int* list, int* f) {
  std::fill(f, f + ntotclass, 0);
  int offset = 0;
  for (int k = 1; k <= ndep; ++k) {
    const ByObject<int> column(yi + column_start(k, nobs));
    // Class codes start at 1. With 2 classes in the first response, class 1 of the second lands in
    // f[2].
    for (int t = 0; t < *n; ++t) ++f[offset + column[list[t]] - 1];
    offset += maxyi[k - 1];
  }
}

int veryhomogeneous(const double* h, const int* n) {
  const double count = static_cast<double>(*n);
  switch (measure) {
    case 1: return minh > *h / count;
    // The expected risk is compared whole, while the other measures are divided by the object
    // count first. Equality does not pass.
    case 3: return normrisk > *h;
    default: return normmss > *h / count;
  }
}
}
