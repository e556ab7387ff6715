// Node evaluation: the leaf risk of a node under the selected measure and
// the very-homogeneous stopping test.
#pragma once

namespace dulmet {
// Scratch of the measures, sized by the driver for one call: class counts
// (maxmaxyi, and ntotclass for the node frequencies) and the p, r vectors of
// the expected risk (maxmaxyi doubles each).
struct MeasureScratch {
  int* classcount = nullptr;
  int* nodefreq = nullptr;
  double* p = nullptr;
  double* r = nullptr;
};
extern MeasureScratch measure_scratch;

double expected_risk_of_counts(int K, const int* f, const double* prior, const double* loss,
                               const int* N, double* p, double* r);
}  // namespace dulmet

extern "C" {
double getheterogeneity(const int* n, const int* list);
double getsse(const int* n, const int* list);
int getmisclassification(const int* n, const int* list);
double getexpectedrisk(const int* n, const int* list);
void getclassfreq(const int* n, const int* list, int* f);
double calculateriska(const int* K, const int* f, const double* prior, const double* loss,
                      const int* N);
int veryhomogeneous(const double* h, const int* n);
}
