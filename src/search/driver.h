// The search driver: one request from set-up through the search to
// tear-down.
#pragma once

namespace dulmet {
// Runs the request; false when it was rejected or failed (`status` then
// holds the code and, for a rejection, nothing else was written).
bool run_driver(int logunit, int nobs, int ndep, const double* y, int npred, const double* x,
                const int* predtype, int measurecode, int maxsize, int maxdepth, int minnodesize,
                double minh, int algotype, double boundh, int lookaheaddepth, const double* prior,
                const double* lossm, double* risks, int ntrees, double* treebuf, int ntreevalues,
                int* status);
}  // namespace dulmet

extern "C" void computemaxtree(const int* logunit, const int* nobs, const int* ndep,
                               const double* y, const int* npred, const double* x,
                               const int* predtype, const int* measurecode, const int* maxsize,
                               const int* maxdepth, const int* minnodesize, const double* minh,
                               const int* algotype, const double* boundh,
                               const int* lookaheaddepth, const double* prior,
                               const double* lossm, double* risks, const int* ntrees,
                               double* treebuf, const int* ntreevalues, int* status);
