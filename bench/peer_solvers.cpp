/*
 * Runs an external solver executable on a benchmark case and reads its time and accuracy from the
 * text it prints. A case is first turned into a command line, or into a reason for having none.
 * The command then runs in a child process, and its printed bytes are parsed into a result. Rows
 * of the data file are counted once beforehand, because the solver prints accuracy as a fraction
 * while the result holds a count of objects. Short runs are repeated for a median time.
 */
#include "peer_solvers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "bench_data.h"
#include "child_process.h"
#include "continuous_data.h"

namespace dulmet_bench {
namespace {

bool is_file(const std::string& path) {
  struct stat s;
  return stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode);
}

bool is_dir(const std::string& path) {
  struct stat s;
  return stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

std::string parent(const std::string& path) {
  const auto cut = path.find_last_of('/');
  return cut == std::string::npos ? "." : path.substr(0, cut);
}

// Lines of only blanks or a carriage return are left out, so a trailing empty line adds no object;
// a file that cannot be opened gives 0.
long count_rows(const std::string& path) {
  std::ifstream in(path);
  long rows = 0;
  for (std::string line; std::getline(in, line);)
    if (line.find_first_not_of(" \t\r") != std::string::npos) ++rows;
  return rows;
}

// The number after `label` on the first line holding it; NaN when none.
double number_after(const std::string& text, const std::string& label) {
  const auto at = text.find(label);
  if (at == std::string::npos) return std::nan("");
  char* end = nullptr;
  const char* from = text.c_str() + at + label.size();
  // strtod leaves `end` at `from` when it finds no number, which tells a missing value from a
  // printed 0.
  const double v = std::strtod(from, &end);
  return end == from ? std::nan("") : v;
}

// The training accuracy of STreeD's "Solution 0:" line: depth, nodes, train.
double streed_accuracy(const std::string& text) {
  const auto at = text.find("Solution 0:");
  if (at == std::string::npos) return std::nan("");
  double depth = 0, nodes = 0, train = 0;
  if (std::sscanf(text.c_str() + at, "Solution 0: %lf %lf %lf", &depth, &nodes, &train) != 3)
    return std::nan("");
  return train;
}

struct Command {
  std::string binary, file;
  std::vector<std::string> args;
};

// The solver's command for `c`, or why there is none.
bool command_for(const ModeCase& c, double cap, Command* cmd, std::string* why) {
  if (c.measurecode != 1 || (c.algotype & 4) || c.source == Source::regression) {
    *why = "no peer for this request";
    return false;
  }
  const std::string dir = peers_dir();
  if (dir.empty()) {
    *why = "no peers folder";
    return false;
  }
  const bool binary = c.source == Source::binary;
  const std::string data_dir = binary ? binary_data_dir() : continuous_data_dir();
  cmd->binary = dir + (binary ? "/streed" : "/contree");
  cmd->file = data_dir + "/" + c.file;
  // The regular-file test comes first because a directory can also pass the X_OK check.
  if (!is_file(cmd->binary) || access(cmd->binary.c_str(), X_OK) != 0) {
    *why = cmd->binary + " absent";
    return false;
  }
  if (data_dir.empty() || !is_file(cmd->file)) {
    *why = c.file + " not found";
    return false;
  }
  char seconds[32];
  // Whole seconds, at least 1: a cap of 0.3 becomes "1" and 2.5 becomes "3". run_once repeats this
  // rounding to recognise a run that reached its limit, so change both together.
  std::snprintf(seconds, sizeof seconds, "%g", std::max(1.0, std::ceil(cap)));
  // Their depth counts split levels; STreeD's node limit counts split nodes.
  const std::string depth = std::to_string(c.levels);
  if (binary) {
    // A binary tree with maxsize leaves has maxsize - 1 splits, so 8 leaves give 7; with no size
    // limit, 3 levels also give 2^3 - 1 = 7.
    const int nodes = c.maxsize ? c.maxsize - 1 : (1 << c.levels) - 1;
    cmd->args = {"-task", "accuracy", "-file", cmd->file, "-max-depth", depth,
                 "-max-num-nodes", std::to_string(nodes), "-time", seconds};
  } else {
    cmd->args = {"-file", cmd->file, "-max-depth", depth, "-time", seconds};
  }
  return true;
}

// Runs in the child and never returns. The argument pointers borrow the strings in `cmd`, which
// must stay unchanged until execv; _exit avoids flushing output buffers inherited from the parent.
[[noreturn]] void exec_solver(const Command& cmd, double cap, int fd) {
  if (dup2(fd, STDOUT_FILENO) < 0) _exit(126);
  close(fd);
  cap_cpu(0.0, cap + 2.0);  // the solver's own time limit strikes first
  std::vector<char*> argv{const_cast<char*>(cmd.binary.c_str())};
  for (const std::string& a : cmd.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(cmd.binary.c_str(), argv.data());
  _exit(127);
}

// One run: its time and optimum read from what it printed.
PeerRun run_once(const ModeCase& c, const Command& cmd, double cap, long rows) {
  PeerRun r;
  r.solver = c.source == Source::binary ? "streed" : "contree";
  const ChildExit e = run_in_child([&](int fd) { exec_solver(cmd, cap, fd); }, 3 * cap + 60);
  r.peak_mb = e.peak_mb;
  if (e.stopped) {
    r.kind = PeerRun::over_cap;
    return r;
  }
  if (!e.clean) {
    r.kind = PeerRun::failed;
    r.why = r.solver + " " + e.why;
    return r;
  }
  const bool streed = r.solver == "streed";
  r.seconds = streed ? number_after(e.bytes, "CLOCKS FOR SOLVE:")
                     : number_after(e.bytes, "Average time taken to get the decision tree:");
  const double accuracy = streed ? streed_accuracy(e.bytes) : number_after(e.bytes, "Accuracy:");
  if (std::isnan(r.seconds) || std::isnan(accuracy)) {
    r.kind = PeerRun::failed;
    r.why = r.solver + " output not understood";
    return r;
  }
  // Stopped by its own limit: STreeD says so; ConTree's time reaches the limit.
  const bool timed_out = streed ? e.bytes.find("No proof of optimality") != std::string::npos
                                : r.seconds >= std::max(1.0, std::ceil(cap)) - 0.01;
  r.kind = timed_out ? PeerRun::over_cap : PeerRun::done;
  // With 150 rows, an accuracy of 0.98 gives 0.02 * 150 = 3 objects; rounding absorbs the error of
  // the printed fraction.
  r.misclassified = std::lround((1.0 - accuracy) * static_cast<double>(rows));
  r.runs = 1;
  return r;
}

}  // namespace

std::string peers_dir() {
  if (const char* env = std::getenv("DULMET_PEERS_DIR"); env && is_dir(env)) return env;
  const std::string binary = binary_data_dir();
  // Goes two levels up from the data folder: "/a/data/bin" leads to "/a/peers".
  if (!binary.empty() && is_dir(parent(parent(binary)) + "/peers")) return parent(parent(binary)) + "/peers";
  return is_dir("../shared/peers") ? "../shared/peers" : "";
}

PeerRun run_peer(const ModeCase& c, double cap, double min_time) {
  Command cmd;
  PeerRun first;
  if (!command_for(c, cap, &cmd, &first.why)) return first;
  const long rows = count_rows(cmd.file);
  first = run_once(c, cmd, cap, rows);
  if (first.kind != PeerRun::done) return first;
  std::vector<double> times{first.seconds};
  double total = first.seconds;
  // The half-cap budget and the 100-run ceiling override the wish for three runs. With a first run
  // of 0.3 s, min_time 2 and cap 100, equal runs stop after the seventh, at 2.1 s.
  while (first.seconds < 1.0 && (total < min_time || times.size() < 3) &&
         total + first.seconds < 0.5 * cap && times.size() < 100) {
    const PeerRun again = run_once(c, cmd, cap, rows);
    // A repeat that does not finish is dropped, and the earlier runs still give the result.
    if (again.kind != PeerRun::done) break;
    times.push_back(again.seconds);
    total += again.seconds;
    first.peak_mb = std::max(first.peak_mb, again.peak_mb);
  }
  std::sort(times.begin(), times.end());
  // For an even count this is the upper middle: of four times, the third smallest.
  first.seconds = times[times.size() / 2];
  first.runs = static_cast<int>(times.size());
  return first;
}

}  // namespace dulmet_bench
