// One benchmark case: one search on one data set with one set of limits,
// run through the library's entry routine as the host runs it, once with
// every acceleration on (fast) and once with all of them off (literal).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "bench_data.h"
#include "search/seams.h"

namespace dulmet_bench {

// A search as the host selects it.
struct Search {
  const char* name;
  int algotype;
  bool records;      // writes a tree record
  bool every_limit;  // answers for every depth or size limit at once
};

struct Case {
  Search search;
  const BenchData* data;
  int measurecode;  // 0 real response, 1 misclassification, 3 expected risk
  int maxdepth;
  int maxsize = 0;  // 0: a depth search
};

// "<search>/<data>/m<measure>/d<maxdepth>[/s<maxsize>]"
std::string case_name(const Case& c);

// What one search call returned and left in the counters.
struct Outcome {
  int status = 0;
  std::vector<double> risks, trees, tree;
  double risk = 0.0;
  std::uint32_t nn = 0, ns = 0, nst = 0, nr = 0;
  int depth = 0;
};

// The search counters the last call left in the search state.
void take_counters(Outcome& out);

// CPU time of the process so far, in seconds.
double cpu_seconds();

// Runs the case once through mainfunction with the accelerations as they
// are set at the time of the call; `seconds`, when given, receives the CPU
// time of the call alone (not of preparing its arguments).
Outcome run_once(const Case& c, double* seconds = nullptr);

// Every difference between two outcomes, one line each; empty when they
// agree bit for bit.
std::vector<std::string> differences(const Outcome& literal, const Outcome& fast);

// Registers a case; cases run in the order they were added.
void add_case(const Case& c);
const std::vector<Case>& cases();

// Data files under the binarised data directory: the data set, or null
// after noting once on stderr that its cases are skipped.
const BenchData* binary_or_skip(const std::string& file);

// The case files; main() calls each once. A new file of cases adds its
// function here and one call in main.cpp.
void register_depth_cases();
void register_size_cases();

struct RunOptions {
  std::string filter;       // ECMAScript regex searched in the case name; empty: all
  double cap = 30.0;        // CPU seconds a literal search may use (see runner.cpp)
  double min_time = 0.3;    // CPU time to repeat a search for (a short one runs 3 times at least)
  bool fast_only = false;   // never run the literal search
  bool verbose = false;     // also print every literal run, the smaller depths' included
  bool markdown = false;    // also print the results as a Markdown table at the end
  dulmet::Accelerations fast = dulmet::accelerations();  // the switches of the fast side
};

// Runs the selected cases, printing one line per case; the number of
// mismatches between literal and fast (1 for a bad filter).
int run_cases(const RunOptions& options);

}  // namespace dulmet_bench
