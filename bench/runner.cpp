// Runs every selected case with the accelerations on and off, side by
// side, and checks that both give the same outputs and counters.
//
// A literal search can take hours where the fast one takes milliseconds,
// so it runs only when an estimate says it ends within the cap. The
// estimate is the case's node count nn (the fast run counts the literal
// search's nodes) times the literal search's CPU time per node at the
// next smaller maximum depth, which is measured the same way (down to
// maximum depth 2, which always runs). Nodes get smaller with depth, so
// the estimate errs on the long side.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "bench_cases.h"
#include "search/accelerations.h"

namespace dulmet_bench {
namespace {

struct Timed {
  Outcome first;
  double seconds = 0.0;  // CPU seconds per search
  int runs = 0;
};

struct Literal {
  bool ran = false;
  double seconds = 0.0;   // measured, when it ran
  double estimate = 0.0;  // from the smaller depth; 0 when there is none
  double per_node = 0.0;  // CPU seconds per node, measured here or inherited
  Outcome outcome;
};

struct Row {
  std::string name;
  double fast = 0.0;
  std::optional<Literal> literal;
  Outcome outcome;
  bool mismatch = false;
};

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
      if (l.ran) row.mismatch = !check(row.name, l.outcome, fast.first);
    }
    return row;
  }

  int mismatches() const { return mismatches_; }

 private:
  // Repeats the search until it has used min_time of CPU time (at least
  // once); the outcome of the first run.
  Timed time_side(const Case& c, const dulmet::Accelerations& a) {
    dulmet::AccelerationScope scope(a);
    Timed t;
    double total = 0.0, once = 0.0;
    t.first = run_once(c, &once);
    total += once;
    t.runs = 1;
    while (total < options_.min_time && t.runs < 100000) {
      run_once(c, &once);
      total += once;
      ++t.runs;
    }
    t.seconds = total / t.runs;
    return t;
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
    Literal l;
    if (const std::optional<Case> s = smaller(c)) {
      const Outcome fast = [&] {
        dulmet::AccelerationScope scope(on_);
        return run_once(*s);
      }();
      const Literal& ls = literal(*s, fast.nn);
      // The smaller search ran in both modes: a free check.
      if (ls.ran) check(case_name(*s), ls.outcome, fast);
      l.per_node = ls.per_node;
      l.estimate = ls.per_node * std::max<std::uint32_t>(nn, 1);
      if (l.estimate > options_.cap) return literal_[name] = l;
    }
    const Timed t = time_side(c, dulmet::literal_only());
    l.ran = true;
    l.seconds = t.seconds;
    l.per_node = t.seconds / std::max<std::uint32_t>(t.first.nn, 1);
    l.outcome = t.first;
    return literal_[name] = l;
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

std::string seconds_text(double s) {
  char text[32];
  std::snprintf(text, sizeof text, s >= 100 ? "%.0f" : "%.3g", s);
  return text;
}

struct Cells {
  std::string literal, ratio;
};

Cells cells(const Row& r, double cap) {
  if (!r.literal) return {"-", "-"};
  const Literal& l = *r.literal;
  if (l.ran) return {seconds_text(l.seconds), seconds_text(l.seconds / r.fast) + " x"};
  return {"> " + seconds_text(cap) + " (est " + seconds_text(l.estimate) + ")",
          "> " + seconds_text(cap / r.fast) + " x"};
}

std::string risk_text(const Outcome& o) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", o.risks.empty() ? 0.0 : o.risks.back());
  return text;
}

void print_row(const Row& r, double cap) {
  const Cells c = cells(r, cap);
  std::printf("%-42s %10s %22s %12s %12" PRIu32 " %10s%s\n", r.name.c_str(),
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
  const std::regex filter(options.filter.empty() ? std::string(".") : options.filter);
  Runner runner(options, on);
  std::printf("CPU seconds per search, one core (this machine has %u hardware threads).\n"
              "Literal searches estimated over %s s are not run: their ratio is the bound "
              "cap / fast.\n\n",
              std::thread::hardware_concurrency(), seconds_text(options.cap).c_str());
  std::printf("%-42s %10s %22s %12s %12s %10s\n", "case", "fast s", "literal s",
              "literal/fast", "nn", "risk");
  const double start = cpu_seconds();
  std::vector<Row> rows;
  for (const Case& c : cases()) {
    if (!std::regex_search(case_name(c), filter)) continue;
    rows.push_back(runner.run(c));
    print_row(rows.back(), options.cap);
  }
  std::printf("\n%zu cases, %s s CPU in all, %d mismatches between literal and fast.\n",
              rows.size(), seconds_text(cpu_seconds() - start).c_str(), runner.mismatches());
  if (options.markdown) print_markdown(rows, options.cap);
  return runner.mismatches();
}

}  // namespace dulmet_bench
