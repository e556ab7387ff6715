// Our side is the request the front end sends for dulmet_fit(x, y, maxdepth,
// threads = 1): the tree-recording search, counter-free, one thread. The
// peer runs on the same file, both capped at the same CPU time.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "peer_cases.h"
#include "peer_solvers.h"
#include "search/algotype.h"
#include "search_side.h"

namespace dulmet_bench {
namespace {

// A count of one shifted into the thread field of algotype, ready to be combined with the other
// bits by OR.
constexpr int kOneThread = 1 << dulmet::kThreadsShift;
// Under this both sides are timing the call rather than the search.
constexpr double kTinySeconds = 0.005;
// ConTree prints its time to 4 decimals.
constexpr double kPeerResolution = 1e-4;
// Ratio of ours to the peer's above which a cell counts as behind; exactly 1.5 does not.
constexpr double kFarBehind = 1.5;

// The strings are for printing; group_summary works from the numbers and flags below them. A
// lower_bound of 0 means that the cell has none.
struct Row {
  std::string group, name, ours_s, peer_s, ratio, ours_mb, peer_mb, memory, risk, peer_risk, note;
  double ratio_value = 0.0;  // both done: ours over theirs
  double lower_bound = 0.0;  // only ours at the cap: cap over theirs
  double memory_ratio = 0.0; // both done: our peak over theirs
  bool measured = false, tiny = false;
  bool ours_over = false, peer_over = false;
};

// `how` has to hold one conversion for a double and no other; a result beyond 47 characters is cut
// off.
std::string format(const char* how, double v) {
  char text[48];
  std::snprintf(text, sizeof text, how, v);
  return text;
}

// Two finished sides give a ratio, one finished and one capped give a bound, and other pairs give
// a dash.
Row make_row(const PeerCase& pc, const Side& ours, const PeerRun& peer, double cap) {
  Row r;
  r.group = pc.group;
  r.name = mode_case_name(pc.request);
  const std::string over = format("over %g", cap);
  r.ours_over = ours.kind == Side::over_cap;
  r.peer_over = peer.kind == PeerRun::over_cap;
  r.ours_s = ours.kind == Side::done ? format("%.3g", ours.seconds)
             : r.ours_over           ? over
             : ours.kind == Side::skipped ? "-"
                                          : "failed";
  // A peer time reported as 0.0000 is raised to 0.0001 s here and again in `theirs`, which keeps
  // the divisor of the ratio above zero.
  r.peer_s = peer.kind == PeerRun::done ? format("%.3g", std::max(peer.seconds, kPeerResolution))
             : r.peer_over              ? over
             : peer.kind == PeerRun::absent ? "-"
                                            : "failed";
  r.ours_mb = ours.kind == Side::done || r.ours_over ? format("%.0f", ours.peak_mb) : "-";
  r.peer_mb = peer.kind == PeerRun::done || r.peer_over ? format("%.0f", peer.peak_mb) : "-";
  const bool ours_done = ours.kind == Side::done, peer_done = peer.kind == PeerRun::done;
  if (ours_done && !ours.outcome.risks.empty()) r.risk = format("%.6g", ours.outcome.risks[0]);
  if (peer_done) r.peer_risk = std::to_string(peer.misclassified);
  const double theirs = std::max(peer.seconds, kPeerResolution);
  if (ours_done && peer_done) {
    r.measured = true;
    r.ratio_value = ours.seconds / theirs;
    // Both sides have to be under 5 ms. Ours at 0.004 s against 0.001 s is a ratio of 4, yet it is
    // not counted as behind, though it still enters the mean.
    r.tiny = ours.seconds < kTinySeconds && theirs < kTinySeconds;
    r.ratio = format("%.3g", r.ratio_value);
    r.memory_ratio = ours.peak_mb / std::max(peer.peak_mb, 1.0);
    r.memory = format("%.2f", r.memory_ratio);
  } else if (r.ours_over && peer_done) {
    // Ours needed more than the cap, so a cap of 10 s against a peer at 0.5 s gives "> 20". The
    // number is kept for the bounded mean in group_summary.
    r.lower_bound = cap / theirs;
    r.ratio = format("> %.3g", r.lower_bound);
  } else if (ours_done && r.peer_over) {
    // An upper bound: 2 s against a cap of 10 s gives "< 0.2". It is printed but enters neither
    // mean.
    r.ratio = format("< %.3g", ours.seconds / cap);
  } else {
    r.ratio = "-";
  }
  // A side stopped at the cap would have grown further.
  const double peaks = ours.peak_mb / std::max(peer.peak_mb, 1.0);
  // The last branch tests measured so that the figure already set for two finished sides is kept.
  if (ours_done && r.peer_over) r.memory = format("< %.2f", peaks);
  else if (r.ours_over && peer_done) r.memory = format("> %.2f", peaks);
  else if (r.ours_over && r.peer_over) r.memory = format("~ %.2f", peaks);
  else if (!r.measured) r.memory = "-";
  // The trailing space separates our reason from the peer's, which may be appended below.
  if (ours.kind == Side::failed || ours.kind == Side::skipped) r.note = ours.why + " ";
  if (ours_done && ours.outcome.status != 45)
    r.note = "status " + std::to_string(ours.outcome.status);
  if (peer.kind == PeerRun::absent || peer.kind == PeerRun::failed) r.note += peer.why;
  // An exact comparison works because a misclassification count is a whole number that a double
  // holds exactly. An empty risks vector counts as a difference. The note is replaced, not
  // extended, because run_peer_cases looks for exactly this text.
  if (ours_done && peer_done &&
      (ours.outcome.risks.empty() || ours.outcome.risks[0] != static_cast<double>(peer.misclassified)))
    r.note = "OPTIMA DIFFER";
  return r;
}

const char kLine[] = "%-24s %9s %9s %9s %6s %6s %7s %8s %8s  %s\n";

void print_row(const Row& r) {
  std::printf(kLine, r.name.c_str(), r.ours_s.c_str(), r.peer_s.c_str(), r.ratio.c_str(),
              r.ours_mb.c_str(), r.peer_mb.c_str(), r.memory.c_str(), r.risk.c_str(),
              r.peer_risk.c_str(), r.note.c_str());
  std::fflush(stdout);
}

// The group's geometric mean over the cells both sides finished, the cells
// far behind (both-tiny ones excepted), the mean with our capped cells at
// their bounds (a lower bound), what the caps left out, and the cells whose
// peak memory is over twice the peer's.
std::string group_summary(const std::vector<Row>& rows, const std::string& group) {
  // Logs are summed because a geometric mean is exp of the mean log: ratios 0.5 and 2 average to
  // 1, where an arithmetic mean would give 1.25.
  double log_sum = 0.0, bound_sum = 0.0, memory_log_sum = 0.0, most_memory = 0.0;
  int measured = 0, behind = 0, bounded = 0, ours_over = 0, peer_over = 0, cells = 0, heavy = 0;
  for (const Row& r : rows) {
    if (r.group != group) continue;
    // Failed and capped cells count here too, so the summary shows how many cells the mean leaves
    // out.
    ++cells;
    if (r.measured) {
      log_sum += std::log(r.ratio_value);
      ++measured;
      behind += !r.tiny && r.ratio_value > kFarBehind;
      heavy += r.memory_ratio > 2.0;
      memory_log_sum += std::log(r.memory_ratio);
      most_memory = std::max(most_memory, r.memory_ratio);
    }
    // No cell is both measured and bounded: make_row sets a bound when ours was capped and the
    // peer finished.
    if (r.lower_bound > 0.0) {
      bound_sum += std::log(r.lower_bound);
      ++bounded;
    }
    ours_over += r.ours_over;
    peer_over += r.peer_over;
  }
  std::string text = group + ": ";
  // With nothing measured the mean would divide 0 by 0, so the text says that instead.
  text += measured ? "geometric mean " + format("%.3g", std::exp(log_sum / measured)) +
                         " over " + std::to_string(measured) + " of " + std::to_string(cells) +
                         " cells, " + std::to_string(behind) + " above " +
                         format("%g", kFarBehind)
                   : "no cell measured on both sides of " + std::to_string(cells);
  // Measured ratios 0.5 and 2 with one bound of 8 give exp(ln 8 / 3) = 2. The bound understates
  // its cell, hence "at least".
  if (bounded)
    text += "; with our " + std::to_string(bounded) + " capped cells at their bounds at least " +
            format("%.3g", std::exp((log_sum + bound_sum) / (measured + bounded)));
  // A cell where both sides hit the cap is counted on both and enters neither mean.
  if (ours_over || peer_over)
    text += "; over the cap: ours " + std::to_string(ours_over) + ", peer " +
            std::to_string(peer_over);
  if (measured)
    text += "; peak memory over the peer's: geometric mean " +
            format("%.2f", std::exp(memory_log_sum / measured)) + ", most " +
            format("%.2f", most_memory);
  if (heavy) text += "; peak memory over twice the peer's: " + std::to_string(heavy);
  return text;
}

void print_markdown(const std::vector<Row>& rows, const std::vector<std::string>& groups) {
  std::printf("\n| case | ours s | peer s | ours / peer | ours MB | peer MB | MB ours / peer | risk | peer risk | note |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---|\n");
  for (const Row& r : rows)
    std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", r.name.c_str(),
                r.ours_s.c_str(), r.peer_s.c_str(), r.ratio.c_str(), r.ours_mb.c_str(),
                r.peer_mb.c_str(), r.memory.c_str(), r.risk.c_str(), r.peer_risk.c_str(),
                r.note.c_str());
  std::printf("\n");
  // Worked out again from the stored rows, so these lines repeat the summaries printed during the
  // run.
  for (const std::string& g : groups) std::printf("- %s\n", group_summary(rows, g).c_str());
}

}  // namespace

int run_peer_cases(const PeerOptions& options) {
  std::regex filter;
  try {
    filter.assign(options.filter.empty() ? std::string(".") : options.filter);
  } catch (const std::regex_error& e) {
    std::fprintf(stderr, "bad --filter %s: %s\n", options.filter.c_str(), e.what());
    return 1;
  }
  const std::string dir = peers_dir();
  std::printf("Processor seconds on one core: ours the front end's request (counter-free, one\n"
              "thread), the peer's its own solve time (STreeD on the binarised sets, ConTree on\n"
              "the continuous ones); each side capped at %g s (\"over\"). MB: peak resident set;\n"
              "MB o/p: ours over the peer's (\"<\" when only the peer was stopped at the cap, \">\"\n"
              "when only ours was, \"~\" when both were: a stopped side would have grown further).\n"
              "Peers: %s\n\n",
              options.cap, dir.empty() ? "none found, their columns stay empty" : dir.c_str());
  std::printf(kLine, "case", "ours s", "peer s", "ours/peer", "oursMB", "peerMB", "MB o/p",
              "risk", "peer", "");
  const auto start = std::chrono::steady_clock::now();
  std::vector<Row> rows;
  std::vector<std::string> groups;
  int differ = 0;
  // Summarises the group opened last; before the first group it does nothing.
  auto close_group = [&] {
    if (!groups.empty()) std::printf("  %s\n\n", group_summary(rows, groups.back()).c_str());
  };
  for (const PeerCase& pc : peer_cases()) {
    // Filtering comes before a group is opened, so a group with no selected case gets no summary.
    if (!std::regex_search(mode_case_name(pc.request), filter)) continue;
    // Relies on the cases of a group being adjacent: a group name that came back later would be
    // pushed and summarised twice.
    if (groups.empty() || groups.back() != pc.group) {
      close_group();
      groups.push_back(pc.group);
    }
    const int algotype = pc.request.algotype | dulmet::kCounterFreeBit | kOneThread;
    // Ours finishes before the peer starts, so the two do not compete for the processor.
    const Side ours = run_side(pc.request, algotype, options.cap, options.min_time);
    // Without a peer directory a default PeerRun takes the peer's place, and ours is timed all the
    // same.
    const PeerRun peer = dir.empty() ? PeerRun{} : run_peer(pc.request, options.cap, options.min_time);
    rows.push_back(make_row(pc, ours, peer, options.cap));
    differ += rows.back().note == "OPTIMA DIFFER";
    print_row(rows.back());
  }
  // The loop closes a group when the next one opens, which leaves the last one to be closed here.
  close_group();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("%zu cases in %.0f s, %d where the optima differ.\n", rows.size(), took.count(),
              differ);
  if (options.markdown) print_markdown(rows, groups);
  // Added to the failure count in main; a side that was capped, failed or absent does not raise
  // it.
  return differ;
}

}  // namespace dulmet_bench
