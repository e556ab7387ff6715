#include <algorithm>
#include <cstdint>
#include <vector>

#include "hooks/callbacks.h"
#include "host/entry.h"
#include "search/driver.h"
#include "search/failure.h"
#include "search/request_check.h"
#include "search/status_codes.h"
#include "search/tree_record.h"

namespace dulmet {
namespace {
std::vector<double> column_maxima(int nobs, int ndep, const double* y) {
  std::vector<double> maxima(static_cast<std::size_t>(ndep));
  for (int c = 0; c < ndep; ++c) {
    const double* column = y + static_cast<std::int64_t>(c) * nobs;
    maxima[c] = *std::max_element(column, column + nobs);
  }
  return maxima;
}

// Row i of the work buffer (leading dimension ntrees) holds tree i; its
// transpose goes to tree block i of `trees`.
void write_tree_blocks(const double* treebuf, int ntrees, int ntreevalues, int nnodes,
                       double* trees) {
  const int n = ntreevalues / 5;
  std::vector<double> row(static_cast<std::size_t>(5) * std::max(n, 0));
  for (int i = 0; i < ntrees; ++i) {
    for (int v = 0; v < 5 * n; ++v) row[v] = treebuf[static_cast<std::int64_t>(v) * ntrees + i];
    transposecopymaxsizetree(&n, trees + static_cast<std::int64_t>(i) * 5 * nnodes, row.data());
  }
}

bool blank(const char* text, int length) {
  for (int t = 0; t < length; ++t)
    if (text[t] != ' ') return false;
  return true;
}
}  // namespace

bool run_entry(const char* logname, int lognamelength, int nobs, int ndep, const double* y,
               int npred, const double* x, const int* predtype, int measurecode, int maxsize,
               int maxdepth, int minnodesize, double minh, int algotype, double boundh,
               int lookaheaddepth, const double* prior, const double* lossm, double* risk,
               double* risks, int ntrees, double* trees, int ntreevalues, int nnodes,
               int* status) {
  const RequestShape shape{nobs,     ndep,     npred,    y,      x,           measurecode,
                           maxsize,  maxdepth, algotype, ntrees, ntreevalues, &nnodes};
  if (int code = check_request(shape)) {
    *status = code;
    return false;
  }
  std::vector<double> maxima, treebuf;
  try {
    maxima = column_maxima(nobs, ndep, y);
    treebuf.assign(static_cast<std::size_t>(ntrees) * static_cast<std::size_t>(ntreevalues), 0.0);
  } catch (const std::bad_alloc&) {
    report_allocation_error(static_cast<std::size_t>(ntrees) * ntreevalues * sizeof(double),
                            "tree work buffer");
    *status = kFailMemory;
    return false;
  }
  const int logunit = blank(logname, lognamelength) ? 0 : 2;
  echoinput(&ndep, &measurecode, maxima.data());
  if (logunit != 0) outputprogresss(&logunit);
  if (!run_driver(logunit, nobs, ndep, y, npred, x, predtype, measurecode, maxsize, maxdepth,
                  minnodesize, minh, algotype, boundh, lookaheaddepth, prior, lossm, risks,
                  ntrees, treebuf.data(), ntreevalues, status))
    return false;
  *risk = risks[0];
  write_tree_blocks(treebuf.data(), ntrees, ntreevalues, nnodes, trees);
  if (logunit != 0) *status = kStatusCompleted;
  return true;
}
}  // namespace dulmet

extern "C" void opttree(const char* logname, const int* lognamelength, const int* nobs,
                        const int* ndep, const double* y, const int* npred, const double* x,
                        const int* predtype, const int* measurecode, const int* maxsize,
                        const int* maxdepth, const int* minnodesize, const double* minh,
                        const int* algotype, const double* boundh, const int* lookaheaddepth,
                        const double* prior, const double* lossm, double* risk, double* risks,
                        const int* ntrees, double* trees, const int* ntreevalues,
                        const int* nnodes, int* status) {
  dulmet::run_entry(logname, *lognamelength, *nobs, *ndep, y, *npred, x, predtype, *measurecode,
                    *maxsize, *maxdepth, *minnodesize, *minh, *algotype, *boundh,
                    *lookaheaddepth, prior, lossm, risk, risks, *ntrees, trees, *ntreevalues,
                    *nnodes, status);
}
