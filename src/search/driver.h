// The search driver: one request from set-up through the search to
// tear-down.
#pragma once

#include "search/request.h"

namespace dulmet {
// Where the driver writes: the risks, the work buffer of trees (row i of
// leading dimension ntrees holds tree i) and the status.
struct DriverOutputs {
  double* risks;
  double* treebuf;
  int* status;
};

// Runs a request that has passed check_request(); false when it failed or
// was refused (`status` then holds the code and, for a refusal, nothing
// else was written).
bool run_driver(const Request& r, const DriverOutputs& out);
}  // namespace dulmet

extern "C" void computemaxtree(const int* logunit, const int* nobs, const int* ndep,
                               const double* y, const int* npred, const double* x,
                               const int* predtype, const int* measurecode, const int* maxsize,
                               const int* maxdepth, const int* minnodesize, const double* minh,
                               const int* algotype, const double* boundh,
                               const int* lookaheaddepth, const double* prior,
                               const double* lossm, double* risks, const int* ntrees,
                               double* treebuf, const int* ntreevalues, int* status);
