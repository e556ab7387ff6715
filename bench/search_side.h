// One side of a comparison: a request of the front end's kind run in a
// child process of its own. The child loads the data itself (so the peak
// memory is that of one request), raises its CPU limit by the cap once the
// data are in, times the search (repeated for a median when short) and
// sends the outputs back through a pipe.
#pragma once
#include <string>

#include "bench_cases.h"
#include "mode_cases.h"

namespace dulmet_bench {

struct Side {
  enum Kind { done, over_cap, skipped, failed } kind = failed;
  std::string why;  // skipped or failed
  double seconds = 0.0, peak_mb = 0.0, before_mb = 0.0;
  int runs = 0;
  Outcome outcome;
};

// `c` with `algotype` in place of the case's, each run capped at `cap` CPU
// seconds; a search under 1 s is repeated until `min_time` (3 runs at least).
Side run_side(const ModeCase& c, int algotype, double cap, double min_time);

}  // namespace dulmet_bench
