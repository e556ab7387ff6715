// One request to the library, as an exported routine receives it: built
// once where the routine is entered, checked there, and read by reference
// by every layer behind it.
#pragma once

#include <optional>

namespace dulmet {

struct Request {
  // The data: nobs rows of ndep response columns and npred predictors,
  // column-major; predtype 1 marks an unordered predictor.
  int nobs = 0, ndep = 0, npred = 0;
  const double* y = nullptr;
  const double* x = nullptr;
  const int* predtype = nullptr;

  // The measure (bits 0-6) and the external-heterogeneity bit (7), the
  // homogeneity threshold, the bound, and for the expected risk the class
  // priors and loss matrices.
  int measurecode = 0;
  double minh = 0.0, boundh = 0.0;
  const double* prior = nullptr;
  const double* lossm = nullptr;

  // The limits and the algorithm word.
  int maxsize = 0, maxdepth = 0, minnodesize = 0, lookaheaddepth = 0;
  int algotype = 0;

  // Where the search writes: ntrees trees of ntreevalues values each, and
  // the node capacity of each of the caller's tree blocks (none when the
  // caller takes the work buffer itself).
  int ntrees = 0, ntreevalues = 0;
  std::optional<int> nnodes;

  // 0: no log; else the unit progress and details are written to.
  int logunit = 0;
};

// The request the entry routines' arguments make, named and ordered as
// they take them; the log unit and the tree blocks are the caller's to
// set.
Request request_of(const int* nobs, const int* ndep, const double* y, const int* npred,
                   const double* x, const int* predtype, const int* measurecode,
                   const int* maxsize, const int* maxdepth, const int* minnodesize,
                   const double* minh, const int* algotype, const double* boundh,
                   const int* lookaheaddepth, const double* prior, const double* lossm,
                   const int* ntrees, const int* ntreevalues);

}  // namespace dulmet
