// The published solvers of ../shared/peers, run as black boxes on the
// same request as one of our cases, each run in a child process under the
// same CPU cap as our side.
#pragma once
#include <string>

#include "mode_cases.h"

namespace dulmet_bench {

// $DULMET_PEERS_DIR, else the "peers" folder beside the data folders, else
// ../shared/peers from the working directory. Empty when none exists.
std::string peers_dir();

struct PeerRun {
  enum Kind { done, over_cap, absent, failed } kind = absent;
  std::string solver;      // "streed", "contree"; empty when the case has none
  std::string why;         // absent or failed
  double seconds = 0.0;    // the solver's own processor time of sorting and search (median)
  double peak_mb = 0.0;    // peak resident set of its process
  long misclassified = -1; // the optimum it reports, in objects
  int runs = 0;
};

// The peer of `c` on its file: STreeD for the binarised sets, ConTree for
// the continuous ones, misclassification only (absent otherwise). A run
// under 1 s is repeated until `min_time` of the solver's time (3 at least).
PeerRun run_peer(const ModeCase& c, double cap, double min_time);

}  // namespace dulmet_bench
