/*
 * Runs one benchmark case through mainfunction and compares two outcomes bit for bit. Cases wait
 * in a registry in the order added; run_once turns one into the raw pointers and buffer sizes the
 * call needs, times the call and then copies the search counters out of dulmet's namespace
 * variables. Those counters are shared by successive searches, so they must be read before the
 * next one starts. Two outcomes gathered this way go to differences, where an empty list means
 * agreement.
 */
#include "bench_cases.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "host/entry.h"
#include "search/state.h"

namespace dulmet_bench {
namespace {

// A function-local static is built on first use, so cases can be added whatever the order in which
// other statics are initialised.
std::vector<Case>& registry() {
  static std::vector<Case> all;
  return all;
}

// Comparing bytes is stricter than ==: 0.0 and -0.0 differ, while NaNs with the same bits agree.
// The size test comes first so that memcmp never reads past the shorter array.
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// The first index where two arrays differ in their bits (size if they
// differ only in length).
std::size_t first_difference(const std::vector<double>& a, const std::vector<double>& b) {
  std::size_t k = 0;
  while (k < a.size() && k < b.size() && std::memcmp(&a[k], &b[k], sizeof(double)) == 0) ++k;
  return k;
}

std::string array_difference(const char* what, const std::vector<double>& l,
                             const std::vector<double>& f) {
  const std::size_t k = first_difference(l, f);
  char line[160];
  // With 3 and 5 values and the first three equal, k is 3 and there is no l[3] to print, so the
  // lengths are reported instead.
  if (k >= l.size() || k >= f.size())
    std::snprintf(line, sizeof line, "%s: %zu values literal, %zu fast", what, l.size(), f.size());
  else
    std::snprintf(line, sizeof line, "%s[%zu]: literal %.17g, fast %.17g", what, k, l[k], f[k]);
  return line;
}

}  // namespace

double cpu_seconds() {
  timespec now;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

std::string case_name(const Case& c) {
  std::string name = std::string(c.search.name) + "/" + c.data->name + "/m" +
                     std::to_string(c.measurecode) + "/d" + std::to_string(c.maxdepth);
  if (c.maxsize != 0) name += "/s" + std::to_string(c.maxsize);
  return name;
}

Outcome run_once(const Case& c, double* seconds) {
  // A size limit takes precedence over the depth; a search that answers for each limit gets one
  // risk and one tree record per limit.
  const int limits = c.maxsize != 0 ? c.maxsize : c.maxdepth;
  int ntrees = c.search.every_limit ? limits : 1;
  // A binary tree with s leaves has 2s - 1 nodes, and one with d full levels has 2^d - 1. Size 8
  // and depth 4 both give 15 slots.
  const int slots = !c.search.records ? 1
                    : c.maxsize != 0  ? 2 * c.maxsize - 1
                                      : (1 << c.maxdepth) - 1;
  // Each slot holds five values. At depth 4 a record takes 75 doubles, and a search for each limit
  // needs 4 x 75 = 300 in out.trees.
  int ntreevalues = 5 * slots, nnodes = slots;
  // mainfunction takes non-const pointers; the data set stays untouched.
  std::vector<double> x = c.data->x;
  // Measure 0 needs a data set with a real response; those read from the binarised files leave it
  // empty.
  std::vector<double> y = c.measurecode == 0 ? c.data->real : c.data->classes;
  std::vector<int> predtype = c.data->predtype;
  std::vector<double> prior = c.data->prior, lossm = c.data->lossm;
  // data() of an empty vector may be null, so one zero gives the call a valid address when the set
  // has no priors or losses.
  if (prior.empty()) prior.push_back(0.0);
  if (lossm.empty()) lossm.push_back(0.0);

  Outcome out;
  // The call receives bare pointers, so the result arrays must have their full size beforehand.
  out.risks.assign(ntrees, 0.0);
  out.trees.assign(static_cast<std::size_t>(ntreevalues) * ntrees, 0.0);
  out.tree.assign(ntreevalues, 0.0);
  int measurecode = c.measurecode, maxsize = c.maxsize, maxdepth = c.maxdepth;
  int minnodesize = 1, algotype = c.search.algotype, lookahead = 0;
  double minh = 0.0, boundh = 1e300;
  int nobs = c.data->nobs, ndep = 1, npred = c.data->npred;
  const double start = cpu_seconds();
  mainfunction(y.data(), x.data(), &measurecode, &maxsize, &maxdepth, &minnodesize, &minh,
               &algotype, &boundh, &lookahead, prior.data(), lossm.data(), &nobs, &ndep, nullptr,
               &npred, out.trees.data(), out.risks.data(), &out.risk, out.tree.data(),
               &ntreevalues, &ntrees, &out.status, &nnodes, predtype.data());
  if (seconds) *seconds = cpu_seconds() - start;
  take_counters(out);
  return out;
}

void take_counters(Outcome& out) {
  out.nn = static_cast<std::uint32_t>(dulmet::nn);
  out.ns = static_cast<std::uint32_t>(dulmet::ns);
  out.nst = static_cast<std::uint32_t>(dulmet::nst);
  out.nr = static_cast<std::uint32_t>(dulmet::nr);
  out.depth = dulmet::depth;
}

std::vector<std::string> differences(const Outcome& l, const Outcome& f) {
  std::vector<std::string> found;
  // long long holds both the int fields and the 32-bit unsigned counters without changing their
  // values.
  auto counter = [&](const char* what, long long a, long long b) {
    if (a != b) found.push_back(std::string(what) + ": literal " + std::to_string(a) + ", fast " +
                                std::to_string(b));
  };
  counter("status", l.status, f.status);
  if (!same_bits(l.risks, f.risks)) found.push_back(array_difference("risks", l.risks, f.risks));
  if (std::memcmp(&l.risk, &f.risk, sizeof l.risk) != 0)
    found.push_back(array_difference("risk", {l.risk}, {f.risk}));
  if (!same_bits(l.trees, f.trees)) found.push_back(array_difference("trees", l.trees, f.trees));
  if (!same_bits(l.tree, f.tree)) found.push_back(array_difference("tree", l.tree, f.tree));
  counter("nn", l.nn, f.nn);
  counter("ns", l.ns, f.ns);
  counter("nst", l.nst, f.nst);
  counter("nr", l.nr, f.nr);
  counter("depth", l.depth, f.depth);
  return found;
}

void add_case(const Case& c) { registry().push_back(c); }

const std::vector<Case>& cases() { return registry(); }

const BenchData* binary_or_skip(const std::string& file) {
  static std::set<std::string> noted;
  std::string why;
  const BenchData* d = binary_data(file, &why);
  // insert reports true only the first time a name is added, which limits the message to one per
  // file although loading is tried again on each call.
  if (!d && noted.insert(file).second)
    std::fprintf(stderr, "skipping the cases on %s: %s\n", file.c_str(), why.c_str());
  return d;
}

}  // namespace dulmet_bench
