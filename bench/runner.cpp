// Runs every selected case with the accelerations on and off, side by
// side, and checks that both give the same outputs and counters.
//
// A literal search can take hours where the fast one takes milliseconds,
// so it runs in a child process that the system stops after `cap` seconds
// of CPU time; stopped, its ratio is the bound cap / fast. To spare the
// wait where the outcome is plain, it is not run at all when an estimate
// exceeds the cap kRunFactor times over, and the bound then rests on the
// estimate: the case's node count nn (the fast run counts the literal
// search's nodes) times the literal search's CPU time per node at the
// next smaller maximum depth, measured the same way (down to maximum
// depth 2, which always runs). Nodes get smaller with depth, so the
// estimate errs on the long side.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "bench_cases.h"
#include "pipe_io.h"
#include "search/test_seams.h"

namespace dulmet_bench {
namespace {

struct Timed {
  Outcome first;
  double seconds = 0.0;  // CPU seconds per search, the median of the runs
  int runs = 0;
};

std::string seconds_text(double s) {
  char text[32];
  std::snprintf(text, sizeof text, s >= 100 ? "%.0f" : "%.3g", s);
  return text;
}

// A search shorter than kShortRun seconds runs at least kMinRuns times.
constexpr double kShortRun = 1.0;
constexpr std::size_t kMinRuns = 3;

// Literal searches whose estimate exceeds the cap by more than this factor
// are not run at all (measured estimates have come out up to about twice
// too long for depth searches; see the README for the other searches).
constexpr double kRunFactor = 4.0;

struct Literal {
  enum Kind { measured, capped, skipped, failed } kind = skipped;
  double seconds = 0.0;   // measured CPU seconds per search
  double estimate = 0.0;  // from the smaller depth; 0 when there is none
  double per_node = 0.0;  // CPU seconds per node, measured here or inherited
  Outcome outcome;        // when measured
};

struct Row {
  std::string name;
  double fast = 0.0;
  std::optional<Literal> literal;
  Outcome outcome;
  bool mismatch = false;
};

// The fixed part of a timed outcome as it crosses the pipe.
struct Wire {
  int status, depth, runs;
  std::uint32_t nn, ns, nst, nr;
  double risk, seconds;
  std::uint64_t sizes[3];
};

bool send(int fd, const Timed& t) {
  const Outcome& o = t.first;
  const Wire w{o.status, o.depth, t.runs, o.nn, o.ns, o.nst, o.nr, o.risk, t.seconds,
               {o.risks.size(), o.trees.size(), o.tree.size()}};
  return write_all(fd, &w, sizeof w) &&
         write_all(fd, o.risks.data(), o.risks.size() * sizeof(double)) &&
         write_all(fd, o.trees.data(), o.trees.size() * sizeof(double)) &&
         write_all(fd, o.tree.data(), o.tree.size() * sizeof(double));
}

bool receive(int fd, Timed* t) {
  Wire w;
  if (!read_all(fd, &w, sizeof w)) return false;
  Outcome& o = t->first;
  o.status = w.status;
  o.depth = w.depth;
  o.nn = w.nn;
  o.ns = w.ns;
  o.nst = w.nst;
  o.nr = w.nr;
  o.risk = w.risk;
  t->runs = w.runs;
  t->seconds = w.seconds;
  for (std::uint64_t s : w.sizes)
    if (s > (std::uint64_t{1} << 28)) return false;
  o.risks.resize(w.sizes[0]);
  o.trees.resize(w.sizes[1]);
  o.tree.resize(w.sizes[2]);
  return read_all(fd, o.risks.data(), o.risks.size() * sizeof(double)) &&
         read_all(fd, o.trees.data(), o.trees.size() * sizeof(double)) &&
         read_all(fd, o.tree.data(), o.tree.size() * sizeof(double));
}

class Runner {
 public:
  Runner(const RunOptions& o, const dulmet::Accelerations& on) : options_(o), on_(on) {}

  Row run(const Case& c) {
    Row row;
    row.name = case_name(c);
    const Timed fast = time_side(c, on_);
    row.fast = fast.seconds;
    row.outcome = fast.first;
    if (!options_.fast_only) {
      const Literal& l = literal(c, fast.first.nn);
      row.literal = l;
      if (l.kind == Literal::measured) row.mismatch = !check(row.name, l.outcome, fast.first);
    }
    return row;
  }

  int mismatches() const { return mismatches_; }

 private:
  // Repeats the search until it has used min_time of CPU time, and at
  // least kMinRuns times when one run is short; the median time per run
  // (robust against other work on the machine) and the outcome of the
  // first run.
  Timed time_side(const Case& c, const dulmet::Accelerations& a) const {
    dulmet::AccelerationScope scope(a);
    Timed t;
    std::vector<double> times(1);
    t.first = run_once(c, &times[0]);
    double total = times[0];
    const bool short_run = times[0] < kShortRun;
    while ((total < options_.min_time || (short_run && times.size() < kMinRuns)) &&
           times.size() < 100000) {
      times.push_back(0.0);
      run_once(c, &times.back());
      total += times.back();
    }
    t.runs = static_cast<int>(times.size());
    std::sort(times.begin(), times.end());
    const std::size_t m = times.size() / 2;
    t.seconds = times.size() % 2 ? times[m] : 0.5 * (times[m - 1] + times[m]);
    return t;
  }

  // The literal search in a child process that the system stops once it
  // has used `cap` seconds of CPU time (the search cannot be interrupted
  // from inside); nothing when it was stopped, and `failure` says why when
  // it ended otherwise without a result.
  std::optional<Timed> time_literal_within_cap(const Case& c, std::string* failure) const {
    int fds[2];
    if (pipe(fds) != 0) {
      *failure = "no pipe";
      return std::nullopt;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0) {
      close(fds[0]);
      close(fds[1]);
      *failure = "no child process";
      return std::nullopt;
    }
    if (child == 0) {
      close(fds[0]);
      const rlim_t seconds = static_cast<rlim_t>(std::ceil(std::max(options_.cap, 1.0)));
      const rlimit cpu{seconds, seconds + 1}, no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      setrlimit(RLIMIT_CPU, &cpu);
      const bool sent = send(fds[1], time_side(c, dulmet::literal_only()));
      close(fds[1]);
      _exit(sent ? 0 : 1);
    }
    close(fds[1]);
    Timed t;
    const bool received = receive(fds[0], &t);
    close(fds[0]);
    int how = 0;
    while (waitpid(child, &how, 0) < 0 && errno == EINTR) {
    }
    if (received && WIFEXITED(how) && WEXITSTATUS(how) == 0) return t;
    const bool stopped =
        WIFSIGNALED(how) && (WTERMSIG(how) == SIGXCPU || WTERMSIG(how) == SIGKILL);
    if (!stopped)
      *failure = WIFSIGNALED(how) ? "ended by signal " + std::to_string(WTERMSIG(how))
                                  : "exit status " + std::to_string(WEXITSTATUS(how));
    return std::nullopt;
  }

  static std::optional<Case> smaller(const Case& c) {
    if (c.maxdepth <= 2) return std::nullopt;
    Case s = c;
    --s.maxdepth;
    return s;
  }

  const Literal& literal(const Case& c, std::uint32_t nn) {
    const std::string name = case_name(c);
    if (auto hit = literal_.find(name); hit != literal_.end()) return hit->second;
    const std::uint32_t nodes = std::max<std::uint32_t>(nn, 1);
    Literal l;
    if (const std::optional<Case> s = smaller(c)) {
      const Outcome fast = [&] {
        dulmet::AccelerationScope scope(on_);
        return run_once(*s);
      }();
      const Literal& ls = literal(*s, fast.nn);
      // The smaller search ran in both modes: a free check.
      if (ls.kind == Literal::measured) check(case_name(*s), ls.outcome, fast);
      l.per_node = ls.per_node;
      l.estimate = ls.per_node * nodes;
      // A smaller search that hit the cap means this one would too.
      if (ls.kind != Literal::measured || l.estimate > kRunFactor * options_.cap)
        return literal_[name] = l;
    }
    std::string failure;
    const std::optional<Timed> t = time_literal_within_cap(c, &failure);
    if (!t && !failure.empty()) {
      std::printf("LITERAL FAILED %s: %s\n", name.c_str(), failure.c_str());
      l.kind = Literal::failed;
    } else if (!t) {
      l.kind = Literal::capped;
      l.per_node = std::max(l.per_node, options_.cap / nodes);
    } else {
      l.kind = Literal::measured;
      l.seconds = t->seconds;
      l.per_node = t->seconds / std::max<std::uint32_t>(t->first.nn, 1);
      l.outcome = t->first;
    }
    if (options_.verbose) report_literal(name, l, nn);
    return literal_[name] = l;
  }

  void report_literal(const std::string& name, const Literal& l, std::uint32_t nn) const {
    const std::string took = l.kind == Literal::measured ? seconds_text(l.seconds)
                             : l.kind == Literal::capped ? "> " + seconds_text(options_.cap)
                                                         : std::string("failed");
    std::printf("  literal %s: %s s, nn %" PRIu32 ", estimate %s s\n", name.c_str(),
                took.c_str(), nn, l.estimate > 0 ? seconds_text(l.estimate).c_str() : "-");
  }

  bool check(const std::string& name, const Outcome& literal, const Outcome& fast) {
    if (!checked_.insert({name, true}).second) return checked_[name];
    const std::vector<std::string> found = differences(literal, fast);
    for (const std::string& d : found) std::printf("MISMATCH %s: %s\n", name.c_str(), d.c_str());
    if (!found.empty()) {
      ++mismatches_;
      checked_[name] = false;
    }
    std::fflush(stdout);
    return found.empty();
  }

  RunOptions options_;
  dulmet::Accelerations on_;
  std::map<std::string, Literal> literal_;
  std::map<std::string, bool> checked_;  // name: outcomes agreed
  int mismatches_ = 0;
};

struct Cells {
  std::string literal, ratio;
};

Cells cells(const Row& r, double cap) {
  if (!r.literal) return {"-", "-"};
  const Literal& l = *r.literal;
  if (l.kind == Literal::measured)
    return {seconds_text(l.seconds), seconds_text(l.seconds / r.fast) + " x"};
  const std::string bound = "> " + seconds_text(cap);
  const std::string ratio = "> " + seconds_text(cap / r.fast) + " x";
  if (l.kind == Literal::capped) return {bound, ratio};
  if (l.kind == Literal::failed) return {"failed", "-"};
  return {bound + " (est " + seconds_text(l.estimate) + ")",
          ratio + " (est " + seconds_text(l.estimate / r.fast) + ")"};
}

std::string risk_text(const Outcome& o) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", o.risks.empty() ? 0.0 : o.risks.back());
  return text;
}

void print_row(const Row& r, double cap) {
  const Cells c = cells(r, cap);
  std::printf("%-42s %10s %22s %22s %12" PRIu32 " %10s%s\n", r.name.c_str(),
              seconds_text(r.fast).c_str(), c.literal.c_str(), c.ratio.c_str(), r.outcome.nn,
              risk_text(r.outcome).c_str(), r.mismatch ? "  MISMATCH" : "");
  if (r.outcome.status != 45) std::printf("  %s: entry status %d\n", r.name.c_str(), r.outcome.status);
  std::fflush(stdout);
}

void print_markdown(const std::vector<Row>& rows, double cap) {
  std::printf("\n| case | fast s | literal s | literal / fast | nn | risk |\n");
  std::printf("|---|---:|---:|---:|---:|---:|\n");
  for (const Row& r : rows) {
    const Cells c = cells(r, cap);
    std::printf("| %s | %s | %s | %s | %" PRIu32 " | %s |%s\n", r.name.c_str(),
                seconds_text(r.fast).c_str(), c.literal.c_str(), c.ratio.c_str(), r.outcome.nn,
                risk_text(r.outcome).c_str(), r.mismatch ? " MISMATCH" : "");
  }
}

}  // namespace

int run_cases(const RunOptions& options) {
  const dulmet::Accelerations& on = options.fast;
  std::regex filter;
  try {
    filter.assign(options.filter.empty() ? std::string(".") : options.filter);
  } catch (const std::regex_error& e) {
    std::fprintf(stderr, "bad --filter %s: %s\n", options.filter.c_str(), e.what());
    return 1;
  }
  Runner runner(options, on);
  std::printf("CPU seconds per search, one core (this machine has %u hardware threads).\n"
              "Literal searches stop at %s s (\"> %s\"), or do not run when estimated over "
              "%s s (\"(est ...)\");\nthen the ratio is the bound cap / fast.\n\n",
              std::thread::hardware_concurrency(), seconds_text(options.cap).c_str(),
              seconds_text(options.cap).c_str(), seconds_text(kRunFactor * options.cap).c_str());
  std::printf("%-42s %10s %22s %22s %12s %10s\n", "case", "fast s", "literal s",
              "literal/fast", "nn", "risk");
  const auto start = std::chrono::steady_clock::now();
  std::vector<Row> rows;
  for (const Case& c : cases()) {
    if (!std::regex_search(case_name(c), filter)) continue;
    rows.push_back(runner.run(c));
    print_row(rows.back(), options.cap);
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("\n%zu cases in %s s, %d mismatches between literal and fast.\n", rows.size(),
              seconds_text(took.count()).c_str(), runner.mismatches());
  if (options.markdown) print_markdown(rows, options.cap);
  return runner.mismatches();
}

}  // namespace dulmet_bench
