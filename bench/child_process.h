// A piece of work in a child process of its own, under a CPU cap: the
// parent collects what the child writes to a pipe, its exit and its peak
// resident set, and kills it when it overstays in wall-clock time (a
// machine busy with other work).
#pragma once
#include <functional>
#include <string>

namespace dulmet_bench {

struct ChildExit {
  std::string bytes;      // everything the child wrote to its pipe
  bool stopped = false;   // ended by the CPU limit or killed at the wall-clock deadline
  bool clean = false;     // exited with status 0
  std::string why;        // how it ended when neither
  double peak_mb = 0.0;   // peak resident set (wait4)
};

// Runs `work(fd)` in a forked child whose pipe end is `fd`; `work` must not
// return (it ends in _exit or exec). The child is killed after
// `wall_seconds`. Fails (why set, nothing run) when no pipe or process can be had.
ChildExit run_in_child(const std::function<void(int fd)>& work, double wall_seconds);

// Limits the calling process to `cpu_seconds` more CPU time than it has
// used, and writes no core file when the limit strikes.
void cap_cpu(double used_seconds, double cap_seconds);

}  // namespace dulmet_bench
