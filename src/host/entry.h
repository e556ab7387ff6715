// The host's entry routine and the entry driver behind it.
#pragma once

namespace dulmet {
// The entry driver; false when the request was rejected or failed, in
// which case `status` holds the code and no tree block was written.
bool run_entry(const char* logname, int lognamelength, int nobs, int ndep, const double* y,
               int npred, const double* x, const int* predtype, int measurecode, int maxsize,
               int maxdepth, int minnodesize, double minh, int algotype, double boundh,
               int lookaheaddepth, const double* prior, const double* lossm, double* risk,
               double* risks, int ntrees, double* trees, int ntreevalues, int nnodes,
               int* status);
}  // namespace dulmet

extern "C" {
void mainfunction(double* y, double* x, int* measurecode, int* maxsize, int* maxdepth,
                  int* minnodesize, double* minh, int* algotype, double* boundh,
                  int* lookaheaddepth, double* prior, double* lossm, int* nobs, int* ndep,
                  void* spare, int* npred, double* trees, double* risks, double* risk,
                  double* tree, int* ntreevalues, int* ntrees, int* status, int* nnodes,
                  int* predtype);

void opttree(const char* logname, const int* lognamelength, const int* nobs, const int* ndep,
             const double* y, const int* npred, const double* x, const int* predtype,
             const int* measurecode, const int* maxsize, const int* maxdepth,
             const int* minnodesize, const double* minh, const int* algotype,
             const double* boundh, const int* lookaheaddepth, const double* prior,
             const double* lossm, double* risk, double* risks, const int* ntrees, double* trees,
             const int* ntreevalues, const int* nnodes, int* status);
}
