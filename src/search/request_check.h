// Rejection of requests that would make the library write outside the
// caller's arrays or return a corrupted result. Runs before any output is
// touched.
#pragma once

namespace dulmet {
struct RequestShape {
  int nobs, ndep, npred;
  const double* y;
  const double* x;
  int measurecode, maxsize, maxdepth, algotype;
  int ntrees, ntreevalues;
  const int* nnodes;  // null when the caller has no tree blocks (the driver)
};

// 0 when the request can be served, else a rejection status code.
int check_request(const RequestShape& r);
}  // namespace dulmet
