// The modes suite: each case's two sides (counter mode, bit 64), each in a
// child process of its own, printed side by side with reference times.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "bench_cases.h"
#include "mode_cases.h"
#include "search/algotype.h"
#include "search_side.h"

namespace dulmet_bench {
namespace {

// Compares representations, not values: 0.0 and -0.0 differ, while two NaNs with the same bits are
// equal. The size test comes first so that memcmp stays inside both arrays.
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// What differs between the two sides: the five outputs bit for bit, and the
// counters under the bit.
std::string disagreement(const Outcome& counting, const Outcome& free) {
  // The first difference found is the one reported; an empty string means the sides agree.
  if (counting.status != free.status) return "status";
  if (!same_bits(counting.risks, free.risks)) return "risks";
  if (std::memcmp(&counting.risk, &free.risk, sizeof free.risk) != 0) return "risk";
  if (!same_bits(counting.trees, free.trees)) return "trees";
  if (!same_bits(counting.tree, free.tree)) return "tree";
  // The presets tested for are zero, on the bit-64 side alone; the counting side's counters are
  // not looked at.
  if (free.nn || free.ns || free.nst || free.nr || free.depth)
    return "counters not at their presets";
  return "";
}

std::string seconds_cell(const Side& s, double cap) {
  char text[32];
  switch (s.kind) {
    // Three significant digits: 0.01234 s prints as 0.0123 and 123.4 s as 123.
    case Side::done: std::snprintf(text, sizeof text, "%.3g", s.seconds); return text;
    case Side::over_cap: std::snprintf(text, sizeof text, "over %g", cap); return text;
    // A side that run_mode_cases did not start carries no reason and shows as a dash.
    case Side::skipped: return s.why.empty() ? "-" : "skipped";
    case Side::failed: return "failed";
  }
  return "";
}

std::string mb_cell(const Side& s) {
  // A side stopped at the cap still shows its peak, which is then a lower bound.
  if (s.kind != Side::done && s.kind != Side::over_cap) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", s.peak_mb);
  return text;
}

// Cells are kept as finished text, so the console and Markdown tables show the same figures.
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
  // Data size, risk and status come from the counting side if it finished, otherwise from the
  // bit-64 side. If neither finished, the kind tests below leave dashes.
  const Side& any = counting.kind == Side::done ? counting : free;
  std::snprintf(text, sizeof text, "%.0f", any.before_mb);
  r.data_mb = any.kind == Side::done ? text : "-";
  std::snprintf(text, sizeof text, "%.6g", any.outcome.risks.empty() ? 0.0 : any.outcome.risks[0]);
  r.risk = any.kind == Side::done ? text : "-";
  if (counting.kind == Side::done && free.kind == Side::done) {
    // The floor of 1e-9 s avoids a division by zero. 12 s against 0.5 s gives 24.
    std::snprintf(text, sizeof text, "%.3g", counting.seconds / std::max(free.seconds, 1e-9));
    r.ratio = text;
  } else if (counting.kind == Side::over_cap && free.kind == Side::done) {
    // Counter mode would have needed more than the cap, so this is a lower bound: a cap of 10 s
    // against 0.25 s gives "> 40".
    std::snprintf(text, sizeof text, "> %.3g", cap / std::max(free.seconds, 1e-9));
    r.ratio = text;
  } else {
    r.ratio = "-";
  }
  // If both sides have a reason, the bit-64 side's is kept, being visited last.
  for (const Side* s : {&counting, &free})
    if ((s->kind == Side::skipped || s->kind == Side::failed) && !s->why.empty()) r.note = s->why;
  if (counting.kind == Side::done && free.kind == Side::done)
    if (std::string d = disagreement(counting.outcome, free.outcome); !d.empty()) r.note = "MISMATCH " + d;
  // Appended, not assigned, so that a note starting with MISMATCH still does; run_mode_cases
  // counts mismatches by that prefix.
  if (any.kind == Side::done && any.outcome.status != 45)
    r.note += " status " + std::to_string(any.outcome.status);
  return r;
}

// Shared by the heading and the rows to keep the 13 columns aligned. The arguments are C strings
// throughout, the figures included.
const char kHeader[] = "%-26s %9s %9s %8s %6s %6s %5s %10s %8s %8s %8s %10s  %s\n";

void print_row(const Row& r) {
  std::printf(kHeader, r.name.c_str(), r.counter_s.c_str(), r.free_s.c_str(), r.ratio.c_str(),
              r.counter_mb.c_str(), r.free_mb.c_str(), r.data_mb.c_str(), r.refs.before,
              r.refs.dp_a, r.refs.dp_b, r.refs.cont, r.risk.c_str(), r.note.c_str());
  // Shows the line as soon as its case ends, even through a pipe, where output would otherwise
  // wait for a full buffer.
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
    // An empty filter becomes ".", which matches a name of one character or more. A malformed
    // pattern throws here, before a case has run.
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
  // Measures the wall time of the whole suite, unlike the CPU seconds in the rows.
  const auto start = std::chrono::steady_clock::now();
  std::vector<Row> rows;
  int mismatches = 0;
  for (const ModeCase& c : mode_cases()) {
    if (!std::regex_search(mode_case_name(c), filter)) continue;
    Side counting, free;
    // Marks both sides as not run, which is what make_row sees for a side turned off by an option.
    counting.kind = free.kind = Side::skipped;
    if (options.counter) counting = run_side(c, c.algotype, options.cap, options.min_time);
    // If counter mode was wanted but came back skipped, the bit-64 side is not tried either. Under
    // --bit64_only the counting side is skipped by choice, and the second branch runs the other
    // one.
    if (options.counter_free && counting.kind != Side::skipped)
      free = run_side(c, c.algotype | dulmet::kCounterFreeBit, options.cap, options.min_time);
    else if (options.counter_free && !options.counter)
      free = run_side(c, c.algotype | dulmet::kCounterFreeBit, options.cap, options.min_time);
    rows.push_back(make_row(c, counting, free, options.cap));
    // rfind limited to position 0 is a prefix test. Only a case with both sides finished can add
    // to the count; a capped or failed side does not.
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
