// The leaf risk of sums of squares exactly as the node measure computes it:
// per response column the one-pass sums in the set's ascending object order,
// sum of squares minus square of sums over the count, added column by column.
#pragma once

#include "counter_free/squares_data.h"
#include "search/state.h"

namespace dulmet {
namespace counter_free {

// Column k's sums of the objects of `list`, in list order.
inline void column_sums(const SquaresData& d, int k, const int* list, int n, double& s,
                        double& q) {
  const double* y = d.response(k);
  s = 0.0;
  q = 0.0;
  for (int t = 0; t < n; ++t) {
    const double v = y[list[t]];
    s += v;
    q += v * v;
  }
}

// The risk from each column's sums (s[k], q[k]) of a set of n objects.
inline double squares_of_sums(int ndep, const double* s, const double* q, int n) {
  double a = 0.0;
  const double count = static_cast<double>(n);
  for (int k = 0; k < ndep; ++k) a = (a + q[k]) - (s[k] * s[k]) / count;
  return a;
}

// The one-pass risk of an ascending object list.
inline double squares_of_list(const SquaresData& d, const int* list, int n) {
  double a = 0.0;
  const double count = static_cast<double>(n);
  for (int k = 0; k < d.ndep; ++k) {
    double s, q;
    column_sums(d, k, list, n, s, q);
    a = (a + q) - (s * s) / count;
  }
  return a;
}

// A leaf's risk: the penalty below minnodesize objects.
inline double squares_leaf(const SquaresData& d, const int* list, int n) {
  return penalised(d.minnodesize, n) ? kPenaltyRisk : squares_of_list(d, list, n);
}

// The homogeneity stop of a node of n objects and risk h.
inline bool squares_homogeneous(const SquaresData& d, double h, int n) {
  return d.normmss > h / static_cast<double>(n);
}

}  // namespace counter_free
}  // namespace dulmet
