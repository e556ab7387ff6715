// Each side of a case runs in a child process: it loads the data itself
// (so the peak memory is that of one request), raises its CPU limit by the
// cap once the data are in, times the search and sends the outputs back
// through a pipe. The parent reads the child's peak resident set from
// wait4 and stops a child that overstays the cap in wall-clock time too.
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "bench_cases.h"
#include "pipe_io.h"
#include "continuous_data.h"
#include "host/entry.h"
#include "factor_data.h"
#include "mode_cases.h"
#include "search/counter_free.h"
#include "search/state.h"

namespace dulmet_bench {
namespace {

struct Side {
  enum Kind { done, over_cap, skipped, failed } kind = failed;
  std::string why;  // skipped or failed
  double seconds = 0.0, peak_mb = 0.0, before_mb = 0.0;
  int runs = 0;
  Outcome outcome;
};

// What crosses the pipe ahead of the three arrays.
struct Wire {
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
  static BenchData regression;
  if (c.source == Source::binary) return binary_data(c.file, why);
  if (c.source == Source::factor) {
    if (factor_data(c.file, &regression)) return &regression;
    *why = "bad factor shape " + c.file;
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
  const int slots = c.maxsize ? 2 * c.maxsize - 1 : (1 << maxdepth) - 1;
  // The all-trees searches write one tree per limit.
  int ntrees = (c.algotype & 4) ? (c.maxsize ? c.maxsize : maxdepth) : 1;
  int ntreevalues = 5 * slots, nnodes = slots;
  std::vector<double> x = d.x;
  std::vector<double> y = c.measurecode == 0 ? d.real : d.classes;
  std::vector<int> predtype = d.predtype;
  std::vector<double> prior = d.prior, lossm = d.lossm;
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

[[noreturn]] void child(const ModeCase& c, int algotype, const ModeOptions& o, int fd) {
  Wire w{};
  std::string why;
  const BenchData* d = load(c, &why);
  Outcome out;
  if (!d) {
    std::snprintf(w.why, sizeof w.why, "%s", why.c_str());
  } else {
    w.before_mb = resident_mb();
    const rlim_t limit = static_cast<rlim_t>(std::ceil(cpu_seconds() + std::max(o.cap, 0.01)));
    const rlimit cpu{limit, limit + 1}, no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    setrlimit(RLIMIT_CPU, &cpu);
    std::vector<double> times(1);
    out = call(c, *d, algotype, &times[0]);
    double total = times[0];
    // Short searches again, for a median; never so often that the cap cuts in.
    while (times[0] < 1.0 && (total < o.min_time || times.size() < 3) &&
           total + times[0] < 0.5 * o.cap && times.size() < 1000) {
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

// Everything the child sends, or as much as came before `deadline`.
std::string read_until(int fd, std::chrono::steady_clock::time_point deadline, bool* timed_out) {
  std::string bytes;
  char buffer[1 << 16];
  *timed_out = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      *timed_out = true;
      return bytes;
    }
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    const ssize_t k = read(fd, buffer, sizeof buffer);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(k));
  }
}

bool parse(const std::string& bytes, Side* s) {
  Wire w;
  if (bytes.size() < sizeof w) return false;
  std::memcpy(&w, bytes.data(), sizeof w);
  w.why[sizeof w.why - 1] = '\0';
  if (w.why[0]) {
    s->kind = Side::skipped;
    s->why = w.why;
    return true;
  }
  const std::uint64_t cells = w.sizes[0] + w.sizes[1] + w.sizes[2];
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
    std::memcpy(arrays[k]->data(), cell, w.sizes[k] * sizeof(double));
    cell += w.sizes[k];
  }
  s->kind = Side::done;
  s->seconds = w.seconds;
  s->runs = w.runs;
  s->before_mb = w.before_mb;
  return true;
}

Side run_side(const ModeCase& c, int algotype, const ModeOptions& o) {
  Side s;
  int fds[2];
  if (pipe(fds) != 0) {
    s.why = "no pipe";
    return s;
  }
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    s.why = "no child process";
    return s;
  }
  if (pid == 0) {
    close(fds[0]);
    child(c, algotype, o, fds[1]);
  }
  close(fds[1]);
  // Wall-clock guard for a machine busy with other work: well past the CPU cap.
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<long long>(1000 * (3 * o.cap + 60)));
  bool timed_out = false;
  const std::string bytes = read_until(fds[0], deadline, &timed_out);
  if (timed_out) kill(pid, SIGKILL);
  close(fds[0]);
  int how = 0;
  rusage usage{};
  while (wait4(pid, &how, 0, &usage) < 0 && errno == EINTR) {
  }
  s.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
  const bool stopped = timed_out || (WIFSIGNALED(how) && (WTERMSIG(how) == SIGXCPU ||
                                                          WTERMSIG(how) == SIGKILL));
  if (stopped) {
    s.kind = Side::over_cap;
    return s;
  }
  if (!(WIFEXITED(how) && WEXITSTATUS(how) == 0) || !parse(bytes, &s)) {
    s.kind = Side::failed;
    s.why = WIFSIGNALED(how) ? "ended by signal " + std::to_string(WTERMSIG(how))
                             : "exit status " + std::to_string(WEXITSTATUS(how));
  }
  return s;
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// What differs between the two sides: the five outputs bit for bit, and the
// counters under the bit once it is routed.
std::string disagreement(const Outcome& counting, const Outcome& free) {
  if (counting.status != free.status) return "status";
  if (!same_bits(counting.risks, free.risks)) return "risks";
  if (std::memcmp(&counting.risk, &free.risk, sizeof free.risk) != 0) return "risk";
  if (!same_bits(counting.trees, free.trees)) return "trees";
  if (!same_bits(counting.tree, free.tree)) return "tree";
  if (dulmet::kCounterFreeRouted && (free.nn || free.ns || free.nst || free.nr || free.depth))
    return "counters not at their presets";
  return "";
}

std::string seconds_cell(const Side& s, double cap) {
  char text[32];
  switch (s.kind) {
    case Side::done: std::snprintf(text, sizeof text, "%.3g", s.seconds); return text;
    case Side::over_cap: std::snprintf(text, sizeof text, "over %g", cap); return text;
    case Side::skipped: return s.why.empty() ? "-" : "skipped";
    case Side::failed: return "failed";
  }
  return "";
}

std::string mb_cell(const Side& s) {
  if (s.kind != Side::done && s.kind != Side::over_cap) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", s.peak_mb);
  return text;
}

struct Row {
  std::string name, counter_s, free_s, ratio, counter_mb, free_mb, data_mb, risk, note;
  References refs;
};

Row make_row(const ModeCase& c, const Side& counting, const Side& free, double cap) {
  Row r;
  r.name = mode_case_name(c);
  r.refs = c.refs;
  r.counter_s = seconds_cell(counting, cap);
  r.free_s = seconds_cell(free, cap);
  r.counter_mb = mb_cell(counting);
  r.free_mb = mb_cell(free);
  char text[64];
  const Side& any = counting.kind == Side::done ? counting : free;
  std::snprintf(text, sizeof text, "%.0f", any.before_mb);
  r.data_mb = any.kind == Side::done ? text : "-";
  std::snprintf(text, sizeof text, "%.6g", any.outcome.risks.empty() ? 0.0 : any.outcome.risks[0]);
  r.risk = any.kind == Side::done ? text : "-";
  if (counting.kind == Side::done && free.kind == Side::done) {
    std::snprintf(text, sizeof text, "%.3g", counting.seconds / std::max(free.seconds, 1e-9));
    r.ratio = text;
  } else if (counting.kind == Side::over_cap && free.kind == Side::done) {
    std::snprintf(text, sizeof text, "> %.3g", cap / std::max(free.seconds, 1e-9));
    r.ratio = text;
  } else {
    r.ratio = "-";
  }
  for (const Side* s : {&counting, &free})
    if ((s->kind == Side::skipped || s->kind == Side::failed) && !s->why.empty()) r.note = s->why;
  if (counting.kind == Side::done && free.kind == Side::done)
    if (std::string d = disagreement(counting.outcome, free.outcome); !d.empty()) r.note = "MISMATCH " + d;
  if (any.kind == Side::done && any.outcome.status != 45)
    r.note += " status " + std::to_string(any.outcome.status);
  return r;
}

const char kHeader[] = "%-26s %9s %9s %8s %6s %6s %5s %10s %8s %8s %8s %10s  %s\n";

void print_row(const Row& r) {
  std::printf(kHeader, r.name.c_str(), r.counter_s.c_str(), r.free_s.c_str(), r.ratio.c_str(),
              r.counter_mb.c_str(), r.free_mb.c_str(), r.data_mb.c_str(), r.refs.before,
              r.refs.dp_a, r.refs.dp_b, r.refs.cont, r.risk.c_str(), r.note.c_str());
  std::fflush(stdout);
}

void print_markdown(const std::vector<Row>& rows) {
  std::printf("\n| case | counter s | bit-64 s | counter / bit-64 | counter MB | bit-64 MB | data MB "
              "| before s | dp-a s | dp-b s | cont s | risk | note |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|\n");
  for (const Row& r : rows)
    std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", r.name.c_str(),
                r.counter_s.c_str(), r.free_s.c_str(), r.ratio.c_str(), r.counter_mb.c_str(),
                r.free_mb.c_str(), r.data_mb.c_str(), r.refs.before, r.refs.dp_a, r.refs.dp_b,
                r.refs.cont, r.risk.c_str(), r.note.c_str());
}

}  // namespace

int run_mode_cases(const ModeOptions& options) {
  std::regex filter;
  try {
    filter.assign(options.filter.empty() ? std::string(".") : options.filter);
  } catch (const std::regex_error& e) {
    std::fprintf(stderr, "bad --filter %s: %s\n", options.filter.c_str(), e.what());
    return 1;
  }
  std::printf("CPU seconds per search on one core, counter mode (algotype as the front end asks) and\n"
              "with algotype bit 64; each side capped at %g s (\"over\"). MB: peak resident set of the\n"
              "side's process; data MB: resident before its first search. Reference seconds beside.\n\n",
              options.cap);
  std::printf(kHeader, "case", "counter s", "bit-64 s", "ratio", "cntMB", "b64MB", "data", "before",
              "dp-a", "dp-b", "cont", "risk", "");
  const auto start = std::chrono::steady_clock::now();
  std::vector<Row> rows;
  int mismatches = 0;
  for (const ModeCase& c : mode_cases()) {
    if (!std::regex_search(mode_case_name(c), filter)) continue;
    Side counting, free;
    counting.kind = free.kind = Side::skipped;
    if (options.counter) counting = run_side(c, c.algotype, options);
    if (options.counter_free && counting.kind != Side::skipped)
      free = run_side(c, c.algotype | dulmet::kCounterFreeBit, options);
    else if (options.counter_free && !options.counter)
      free = run_side(c, c.algotype | dulmet::kCounterFreeBit, options);
    rows.push_back(make_row(c, counting, free, options.cap));
    mismatches += rows.back().note.rfind("MISMATCH", 0) == 0;
    print_row(rows.back());
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("\n%zu cases in %.0f s, %d mismatches between counter mode and bit 64.\n", rows.size(),
              took.count(), mismatches);
  if (options.markdown) print_markdown(rows);
  return mismatches;
}

}  // namespace dulmet_bench
