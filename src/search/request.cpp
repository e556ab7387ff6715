/*
 * Gathers an entry routine's by-reference arguments into one Request, checking nothing.
 */
#include "search/request.h"

namespace dulmet {

Request request_of(const int* nobs, const int* ndep, const double* y, const int* npred,
                   const double* x, const int* predtype, const int* measurecode,
                   const int* maxsize, const int* maxdepth, const int* minnodesize,
                   const double* minh, const int* algotype, const double* boundh,
                   const int* lookaheaddepth, const double* prior, const double* lossm,
                   const int* ntrees, const int* ntreevalues) {
  // The log unit and node capacity keep their defaults here, 0 and empty; an empty capacity makes
  // check_limits skip its comparison.
  Request r;
  r.nobs = *nobs;
  r.ndep = *ndep;
  // Arrays are kept as pointers, not copied, so they must outlive the request, while scalars are
  // read once.
  r.y = y;
  r.npred = *npred;
  r.x = x;
  r.predtype = predtype;
  r.measurecode = *measurecode;
  r.maxsize = *maxsize;
  r.maxdepth = *maxdepth;
  r.minnodesize = *minnodesize;
  r.minh = *minh;
  r.algotype = *algotype;
  r.boundh = *boundh;
  r.lookaheaddepth = *lookaheaddepth;
  r.prior = prior;
  r.lossm = lossm;
  r.ntrees = *ntrees;
  r.ntreevalues = *ntreevalues;
  return r;
}

}  // namespace dulmet
