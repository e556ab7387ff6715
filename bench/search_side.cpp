/*
 * Runs one search case in a child process and brings its outcome, time and memory back to the
 * parent as bytes. The child loads the data, sets the CPU cap, calls the search entry and repeats
 * short searches for a median. It then writes a fixed header followed by three arrays of doubles.
 * The parent checks the byte count against the sizes in that header and sorts the run into done,
 * skipped, over cap or failed. Writer and reader rely on the same header layout and array order,
 * so change them together.
 */
#include "search_side.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "child_process.h"
#include "continuous_data.h"
#include "factor_data.h"
#include "noise_data.h"
#include "host/entry.h"
#include "pipe_io.h"

namespace dulmet_bench {
namespace {

// What crosses the pipe ahead of the three arrays.
struct Wire {
  // An array inside the struct, since the header crosses as raw bytes and a pointer would mean
  // nothing in the other process.
  char why[200];  // empty when the search ran
  int status, depth, runs;
  std::uint32_t nn, ns, nst, nr;
  double risk, seconds, before_mb;
  std::uint64_t sizes[3];
};

double resident_mb() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

const BenchData* load(const ModeCase& c, std::string* why) {
  // Static so that the returned pointer outlives the call; factor, noise and generated regression
  // data share it, so a later load overwrites an earlier one.
  static BenchData regression;
  if (c.source == Source::binary) return binary_data(c.file, why);
  if (c.source == Source::factor) {
    if (factor_data(c.file, &regression)) return &regression;
    *why = "bad factor shape " + c.file;
    return nullptr;
  }
  if (c.source == Source::noise) {
    if (noise_data(c.file, &regression)) return &regression;
    *why = "bad noise shape " + c.file;
    return nullptr;
  }
  if (c.source == Source::continuous) return continuous_data(c.file, why);
  int nobs = 0, npred = 0;
  if (std::sscanf(c.file.c_str(), "%dx%d", &nobs, &npred) != 2 || nobs < 1 || npred < 2) {
    *why = "bad size " + c.file;
    return nullptr;
  }
  regression = regression_data(nobs, npred);
  return &regression;
}

// One search call as the front end makes it.
Outcome call(const ModeCase& c, const BenchData& d, int algotype, double* seconds) {
  const int maxdepth = c.levels + 1;
  // Node slots of the largest tree allowed: 3 split levels make maxdepth 4 and 2^4 - 1 = 15 slots,
  // as does a limit of 8 leaves with 2 * 8 - 1.
  const int slots = c.maxsize ? 2 * c.maxsize - 1 : (1 << maxdepth) - 1;
  // The all-trees searches write one tree per limit.
  int ntrees = (c.algotype & 4) ? (c.maxsize ? c.maxsize : maxdepth) : 1;
  // Five doubles per slot, so 15 slots need 75 values for one tree.
  int ntreevalues = 5 * slots, nnodes = slots;
  // The entry takes non-const pointers, so each call gets fresh copies and repeats start from the
  // same input. Copying ends before the clock starts.
  std::vector<double> x = d.x;
  // Sets without a real response answer regression with the class as a number.
  std::vector<double> y = c.measurecode == 0 && !d.real.empty() ? d.real : d.classes;
  std::vector<int> predtype = d.predtype;
  std::vector<double> prior = d.prior, lossm = d.lossm;
  // An empty vector's data() may be null; one element gives the entry a real address.
  if (prior.empty()) prior.push_back(0.0);
  if (lossm.empty()) lossm.push_back(0.0);
  Outcome out;
  out.risks.assign(static_cast<std::size_t>(ntrees), 0.0);
  out.trees.assign(static_cast<std::size_t>(ntreevalues) * ntrees, 0.0);
  out.tree.assign(static_cast<std::size_t>(ntreevalues), 0.0);
  int measurecode = c.measurecode, maxsize = c.maxsize, depth = maxdepth, minnodesize = 1,
      lookahead = 0, nobs = d.nobs, ndep = 1, npred = d.npred;
  double minh = 0.0, boundh = 1.7976931348623157e308;  // the front end's default bound
  const double start = cpu_seconds();
  mainfunction(y.data(), x.data(), &measurecode, &maxsize, &depth, &minnodesize, &minh, &algotype,
               &boundh, &lookahead, prior.data(), lossm.data(), &nobs, &ndep, nullptr, &npred,
               out.trees.data(), out.risks.data(), &out.risk, out.tree.data(), &ntreevalues,
               &ntrees, &out.status, &nnodes, predtype.data());
  *seconds = cpu_seconds() - start;
  take_counters(out);
  return out;
}

[[noreturn]] void child(const ModeCase& c, int algotype, double cap, double min_time, int fd) {
  // Zeroed so that `why` stays empty unless loading fails, which is how parse tells a finished
  // search from a skipped one.
  Wire w{};
  std::string why;
  const BenchData* d = load(c, &why);
  Outcome out;
  if (!d) {
    std::snprintf(w.why, sizeof w.why, "%s", why.c_str());
  } else {
    // Read after loading and before the search, so it includes the data but not the search's own
    // memory.
    w.before_mb = resident_mb();
    cap_cpu(cpu_seconds(), cap);
    std::vector<double> times(1);
    out = call(c, *d, algotype, &times[0]);
    double total = times[0];
    // Short searches again, for a median; never so often that the cap cuts in.
    while (times[0] < 1.0 && (total < min_time || times.size() < 3) &&
           total + times[0] < 0.5 * cap && times.size() < 1000) {
      // Only times are kept from repeats; the outcome sent is that of the first search.
      times.push_back(0.0);
      call(c, *d, algotype, &times.back());
      total += times.back();
    }
    std::sort(times.begin(), times.end());
    w.seconds = times[times.size() / 2];
    w.runs = static_cast<int>(times.size());
  }
  w.status = out.status;
  w.depth = out.depth;
  w.nn = out.nn;
  w.ns = out.ns;
  w.nst = out.nst;
  w.nr = out.nr;
  w.risk = out.risk;
  w.sizes[0] = out.risks.size();
  w.sizes[1] = out.trees.size();
  w.sizes[2] = out.tree.size();
  const bool sent = write_all(fd, &w, sizeof w) &&
                    write_all(fd, out.risks.data(), out.risks.size() * sizeof(double)) &&
                    write_all(fd, out.trees.data(), out.trees.size() * sizeof(double)) &&
                    write_all(fd, out.tree.data(), out.tree.size() * sizeof(double));
  _exit(sent ? 0 : 1);
}

bool parse(const std::string& bytes, Side* s) {
  Wire w;
  if (bytes.size() < sizeof w) return false;
  std::memcpy(&w, bytes.data(), sizeof w);
  // Forces a terminator, so reading `why` as a string cannot run past the array.
  w.why[sizeof w.why - 1] = '\0';
  if (w.why[0]) {
    s->kind = Side::skipped;
    s->why = w.why;
    return true;
  }
  const std::uint64_t cells = w.sizes[0] + w.sizes[1] + w.sizes[2];
  // The size must match exactly, so a cut-off reply is refused. Sizes 4, 300 and 75 need 379
  // doubles, or 3032 bytes, after the header.
  if (bytes.size() != sizeof w + cells * sizeof(double)) return false;
  Outcome& o = s->outcome;
  o.status = w.status;
  o.depth = w.depth;
  o.nn = w.nn;
  o.ns = w.ns;
  o.nst = w.nst;
  o.nr = w.nr;
  o.risk = w.risk;
  const double* cell = reinterpret_cast<const double*>(bytes.data() + sizeof w);
  std::vector<double>* arrays[] = {&o.risks, &o.trees, &o.tree};
  for (int k = 0; k < 3; ++k) {
    arrays[k]->resize(w.sizes[k]);
    // Copied bytewise, so the reply buffer need not be aligned for doubles.
    std::memcpy(arrays[k]->data(), cell, w.sizes[k] * sizeof(double));
    cell += w.sizes[k];
  }
  s->kind = Side::done;
  s->seconds = w.seconds;
  s->runs = w.runs;
  s->before_mb = w.before_mb;
  return true;
}

}  // namespace

Side run_side(const ModeCase& c, int algotype, double cap, double min_time) {
  // Wall-clock guard well past the CPU cap.
  const ChildExit e = run_in_child(
      [&](int fd) { child(c, algotype, cap, min_time, fd); }, 3 * cap + 60);
  Side s;
  s.peak_mb = e.peak_mb;
  if (e.stopped) {
    s.kind = Side::over_cap;
    return s;
  }
  // A reply is parsed only after a clean exit; if that parse fails and the child gave no reason,
  // "short reply" stands in.
  if (!e.clean || !parse(e.bytes, &s)) {
    s.kind = Side::failed;
    s.why = e.why.empty() ? "short reply" : e.why;
  }
  return s;
}

}  // namespace dulmet_bench
