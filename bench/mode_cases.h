// Cases that time the request the R front end makes twice: in counter mode
// (the algotype as given) and with the bit that says the counters are not
// needed, each in a child process of its own under a CPU cap, with its
// peak memory; beside them the reference times of the same workload.
#pragma once
#include <string>
#include <vector>

namespace dulmet_bench {

enum class Source { binary, continuous, regression, factor, noise };

// Single-thread seconds measured for the same request elsewhere, as text
// ("-" none, "over 120" a run stopped there).
struct References {
  const char* before = "-";  // this library before the counter-free searches
  const char* dp_a = "-";  // the two published dynamic-programming solvers
  const char* dp_b = "-";
  const char* cont = "-";  // the published continuous-feature solver
};

struct ModeCase {
  Source source;
  std::string file;  // under the source's directory; for regression "NxP"
  int levels;        // levels of splits; maxdepth = levels + 1
  int maxsize = 0;   // 0: depth-limited
  int measurecode = 1;
  int algotype = 1;  // what the front end asks for: the tree-recording search
  References refs;
};

// Appends the sums-of-squares cases (squares_cases.cpp) and returns the list.
std::vector<ModeCase> with_squares_cases(std::vector<ModeCase> cases);

// "<data>/D<levels>[/s<maxsize>][/m<measure>][/all][/risk]"
std::string mode_case_name(const ModeCase& c);
const std::vector<ModeCase>& mode_cases();
// The cases of data with an unordered predictor (factor_cases.cpp).
std::vector<ModeCase> factor_mode_cases();
// Pure-noise classes on many objects (noise_cases.cpp).
std::vector<ModeCase> noise_mode_cases();

struct ModeOptions {
  std::string filter;      // ECMAScript regex searched in the case name; empty: all
  double cap = 10.0;       // CPU seconds each side may use per case
  double min_time = 0.3;   // repeat a short search up to this much CPU time (3 runs at least)
  bool counter = true;     // run counter mode
  bool counter_free = true;
  bool markdown = false;
};

// Runs the selected cases, one line each; the number of cases whose two
// sides disagree (1 for a bad filter).
int run_mode_cases(const ModeOptions& options);

}  // namespace dulmet_bench
