// The host's entry routine and the entry driver behind it.
#pragma once

#include "search/request.h"

namespace dulmet {
// Where the entry driver writes: the risk (the first of the risks), the
// risks, the caller's tree blocks and the status.
struct EntryOutputs {
  double* risk;
  double* risks;
  double* trees;
  int* status;
};

// The entry driver, for a request that has passed check_request() with
// its tree blocks' node capacity; false when it was refused or failed, in
// which case `status` holds the code and no tree block was written.
bool run_entry(const Request& r, const EntryOutputs& out);

// The log unit a log name asks for: 0 (none) when the name is blank.
int log_unit_of(const char* logname, int lognamelength);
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
