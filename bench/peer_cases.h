// The side-by-side comparison with the published solvers: each case is a
// request as the front end makes it (counter-free, one thread), timed
// against the peer that answers the same request, in groups that each get
// a geometric mean of the ratios.
#pragma once
#include <string>
#include <vector>

#include "mode_cases.h"

namespace dulmet_bench {

struct PeerCase {
  std::string group;  // "binarised D3", "leaf-limited D4", "continuous D2", ...
  ModeCase request;
};

const std::vector<PeerCase>& peer_cases();

struct PeerOptions {
  std::string filter;     // ECMAScript regex searched in the case name; empty: all
  double cap = 10.0;      // CPU seconds each side may use per case
  double min_time = 0.3;  // repeat a short run up to this much time (3 runs at least)
  bool markdown = false;
};

// Runs the selected cases, one line each and a summary per group; the
// number of cases where the two optima differ (1 for a bad filter).
int run_peer_cases(const PeerOptions& options);

}  // namespace dulmet_bench
