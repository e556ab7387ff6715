/*
 * Serves a call whose arguments all arrive as pointers. One callback turns them into a Request and
 * the other takes that request to run_entry, which fills the risks and the tree blocks. The last
 * block is copied to the separate tree argument only when run_entry returns true.
 */
#include <cstdint>
#include <string>

#include "host/entry.h"
#include "search/request_check.h"

namespace {
// The log name travels in a 255-character field, blank-padded, and is
// handed on trimmed.
std::string trimmed_log_name() {
  std::string field = "default.log";
  field.resize(255, ' ');
  // For an all-blank field find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
  // field is erased.
  field.erase(field.find_last_not_of(' ') + 1);
  return field;
}

void copy_last_tree(const double* trees, int nnodes, int ntrees, double* tree) {
  if (nnodes <= 0) return;
  // Each block spans 5 * nnodes values: with nnodes 7 and ntrees 3 the last starts at 2 * 35 = 70.
  const double* last = trees + static_cast<std::int64_t>(ntrees - 1) * 5 * nnodes;
  for (std::int64_t v = 0; v < static_cast<std::int64_t>(5) * nnodes; ++v) tree[v] = last[v];
}
}  // namespace

extern "C" void mainfunction(double* y, double* x, int* measurecode, int* maxsize, int* maxdepth,
                             int* minnodesize, double* minh, int* algotype, double* boundh,
                             int* lookaheaddepth, double* prior, double* lossm, int* nobs,
                             int* ndep, void* /*spare*/, int* npred, double* trees,
                             double* risks, double* risk, double* tree, int* ntreevalues,
                             int* ntrees, int* status, int* nnodes, int* predtype) {
  dulmet::serve_checked(
      "mainfunction", status,
      [&] {
        dulmet::Request r = dulmet::request_of(nobs, ndep, y, npred, x, predtype, measurecode,
                                               maxsize, maxdepth, minnodesize, minh, algotype,
                                               boundh, lookaheaddepth, prior, lossm, ntrees,
                                               ntreevalues);
        const std::string logname = trimmed_log_name();
        // The fixed name is not blank, so the unit is 2 and a successful run ends with
        // kStatusCompleted.
        r.logunit = dulmet::log_unit_of(logname.data(), static_cast<int>(logname.size()));
        r.nnodes = *nnodes;
        return r;
      },
      [&](const dulmet::Request& r) {
        if (dulmet::run_entry(r, {risk, risks, trees, status}))
          copy_last_tree(trees, *nnodes, *ntrees, tree);
      });
}
