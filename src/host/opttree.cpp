#include <algorithm>
#include <cstdint>
#include <limits>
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
// `row` holds the 5 * (ntreevalues / 5) values of one row.
void write_tree_blocks(const double* treebuf, int ntrees, int ntreevalues, int nnodes,
                       double* row, double* trees) {
  const int n = ntreevalues / 5;
  for (int i = 0; i < ntrees; ++i) {
    for (int v = 0; v < 5 * n; ++v) row[v] = treebuf[static_cast<std::int64_t>(v) * ntrees + i];
    transposecopymaxsizetree(&n, trees + static_cast<std::int64_t>(i) * 5 * nnodes, row);
  }
}

// The work buffer and one row's scratch, or false (reported) when memory
// for them cannot be had.
bool allocate_buffers(int ntrees, int ntreevalues, std::vector<double>& treebuf,
                      std::vector<double>& row) {
  const std::uint64_t cells = static_cast<std::uint64_t>(ntrees) * static_cast<std::uint64_t>(ntreevalues);
  if (cells > std::numeric_limits<std::size_t>::max() / sizeof(double)) {
    report_size_overflow("tree work buffer");
    return false;
  }
  try {
    treebuf.assign(static_cast<std::size_t>(cells), 0.0);
    row.assign(static_cast<std::size_t>(5) * (ntreevalues / 5), 0.0);
  } catch (...) {  // bad_alloc, or length_error beyond any allocation
    report_allocation_error(static_cast<std::size_t>(cells) * sizeof(double), "tree work buffer");
    return false;
  }
  return true;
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
  std::vector<double> maxima, treebuf, row;
  try {
    maxima = column_maxima(nobs, ndep, y);
  } catch (const std::bad_alloc&) {
    report_allocation_error(static_cast<std::size_t>(ndep) * sizeof(double), "column maxima");
    *status = kFailMemory;
    return false;
  }
  if (!allocate_buffers(ntrees, ntreevalues, treebuf, row)) {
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
  write_tree_blocks(treebuf.data(), ntrees, ntreevalues, nnodes, row.data(), trees);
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
  const int failed = dulmet::failure_status_of(
      [&] {
        dulmet::run_entry(logname, *lognamelength, *nobs, *ndep, y, *npred, x, predtype,
                          *measurecode, *maxsize, *maxdepth, *minnodesize, *minh, *algotype,
                          *boundh, *lookaheaddepth, prior, lossm, risk, risks, *ntrees, trees,
                          *ntreevalues, *nnodes, status);
      },
      "opttree");
  if (failed) *status = failed;
}
