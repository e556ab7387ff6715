/*
 * Carries a request from raw arguments to finished results. run_entry gathers the column maxima
 * and the work buffers, echoes the input, runs the search driver and then spreads the work buffer
 * over the caller's tree blocks. The order matters: memory is obtained before the search starts,
 * and the tree blocks are written only after the driver has succeeded. Failures are passed on
 * through the status.
 */
#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "hooks/callbacks.h"
#include "host/entry.h"
#include "search/driver.h"
#include "search/request_check.h"
#include "search/status_codes.h"
#include "search/tree_record.h"

namespace dulmet {
namespace {
std::vector<double> column_maxima(int nobs, int ndep, const double* y) {
  std::vector<double> maxima(static_cast<std::size_t>(ndep));
  for (int c = 0; c < ndep; ++c) {
    const double* column = y + static_cast<std::int64_t>(c) * nobs;
    // Needs nobs of at least 1, since for an empty column max_element returns the end pointer,
    // which must not be read.
    maxima[c] = *std::max_element(column, column + nobs);
  }
  return maxima;
}

// Row i of the work buffer (leading dimension ntrees) holds tree i; its
// transpose goes to tree block i of `trees`.
// `row` holds the 5 * (ntreevalues / 5) values of one row.
void write_tree_blocks(const double* treebuf, int ntrees, int ntreevalues, int nnodes,
                       double* row, double* trees) {
  // The division drops a remainder: 37 values give 7 nodes, so 35 values per row are used.
  const int n = ntreevalues / 5;
  for (int i = 0; i < ntrees; ++i) {
    // Values of one tree lie ntrees apart: with 3 trees, tree 1 is read from cells 1, 4, 7 and so
    // on.
    for (int v = 0; v < 5 * n; ++v) row[v] = treebuf[static_cast<std::int64_t>(v) * ntrees + i];
    // Blocks are spaced by nnodes, not n: with nnodes 10, block 1 starts at value 50 even when n
    // is 7.
    transposecopymaxsizetree(&n, trees + static_cast<std::int64_t>(i) * 5 * nnodes, row);
  }
}

// The work buffer and one row's scratch, or false (reported) when memory
// for them cannot be had.
bool allocate_buffers(int ntrees, int ntreevalues, std::vector<double>& treebuf,
                      std::vector<double>& row) {
  const std::uint64_t cells = static_cast<std::uint64_t>(ntrees) * static_cast<std::uint64_t>(ntreevalues);
  // Two non-negative ints multiply to less than 2^62, so the cell count cannot wrap in 64 bits;
  // the division tests the byte count without computing it.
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

}  // namespace

int log_unit_of(const char* logname, int lognamelength) {
  // A length of 0 or less skips the loop and counts as blank.
  for (int t = 0; t < lognamelength; ++t)
    if (logname[t] != ' ') return 2;
  return 0;
}

bool run_entry(const Request& r, const EntryOutputs& out) {
  std::vector<double> maxima, treebuf, row;
  try {
    maxima = column_maxima(r.nobs, r.ndep, r.y);
  } catch (const std::bad_alloc&) {
    report_allocation_error(static_cast<std::size_t>(r.ndep) * sizeof(double), "column maxima");
    *out.status = kFailMemory;
    return false;
  }
  if (!allocate_buffers(r.ntrees, r.ntreevalues, treebuf, row)) {
    *out.status = kFailMemory;
    return false;
  }
  echoinput(&r.ndep, &r.measurecode, maxima.data());
  if (r.logunit != 0) outputprogresss(&r.logunit);
  // The driver writes risks straight to the caller but trees to the work buffer, so a failed
  // search leaves the caller's tree blocks and single risk untouched.
  if (!run_driver(r, {out.risks, treebuf.data(), out.status})) return false;
  *out.risk = out.risks[0];
  write_tree_blocks(treebuf.data(), r.ntrees, r.ntreevalues, *r.nnodes, row.data(), out.trees);
  // Replaces the status left by the driver, but only for a run with a log unit.
  if (r.logunit != 0) *out.status = kStatusCompleted;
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
  // The result of run_entry is dropped because the status already tells the caller the outcome.
  dulmet::serve_checked(
      "opttree", status,
      [&] {
        dulmet::Request r = dulmet::request_of(nobs, ndep, y, npred, x, predtype, measurecode,
                                               maxsize, maxdepth, minnodesize, minh, algotype,
                                               boundh, lookaheaddepth, prior, lossm, ntrees,
                                               ntreevalues);
        r.logunit = dulmet::log_unit_of(logname, *lognamelength);
        r.nnodes = *nnodes;
        return r;
      },
      [&](const dulmet::Request& r) { dulmet::run_entry(r, {risk, risks, trees, status}); });
}
