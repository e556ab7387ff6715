/*
 * Runs work in a forked child and gathers its output, exit and memory use. The parent drains the
 * pipe until end of file or the deadline, kills a late child, and only then reaps it and sorts its
 * exit into stopped, clean or otherwise explained.
 */
#include "child_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace dulmet_bench {
namespace {

// Everything the child sends, or as much as came before `deadline`.
std::string read_until(int fd, std::chrono::steady_clock::time_point deadline, bool* timed_out) {
  std::string bytes;
  char buffer[1 << 16];
  *timed_out = false;
  for (;;) {
    // The time left is computed anew on each pass, so a child that keeps writing cannot push the
    // deadline back.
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

}  // namespace

void cap_cpu(double used_seconds, double cap_seconds) {
  // The limit counts the whole process's CPU time in whole seconds: 2.3 used and a cap of 30 give
  // 33. The soft limit raises SIGXCPU, and the hard one a second later SIGKILL.
  const rlim_t limit = static_cast<rlim_t>(std::ceil(used_seconds + std::max(cap_seconds, 0.01)));
  const rlimit cpu{limit, limit + 1}, no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  setrlimit(RLIMIT_CPU, &cpu);
}

ChildExit run_in_child(const std::function<void(int fd)>& work, double wall_seconds) {
  ChildExit e;
  int fds[2];
  if (pipe(fds) != 0) {
    e.why = "no pipe";
    return e;
  }
  // Text still buffered at the fork would be copied into the child and could be printed twice.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    e.why = "no child process";
    return e;
  }
  if (pid == 0) {
    close(fds[0]);
    work(fds[1]);
    _exit(127);
  }
  // While the parent held a write end itself, read would never report end of file.
  close(fds[1]);
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<long long>(1000 * wall_seconds));
  bool timed_out = false;
  e.bytes = read_until(fds[0], deadline, &timed_out);
  if (timed_out) kill(pid, SIGKILL);
  close(fds[0]);
  int how = 0;
  rusage usage{};
  while (wait4(pid, &how, 0, &usage) < 0 && errno == EINTR) {
  }
  e.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
  // A SIGKILL from any sender counts as stopped.
  e.stopped = timed_out || (WIFSIGNALED(how) && (WTERMSIG(how) == SIGXCPU ||
                                                 WTERMSIG(how) == SIGKILL));
  e.clean = !e.stopped && WIFEXITED(how) && WEXITSTATUS(how) == 0;
  if (!e.stopped && !e.clean)
    e.why = WIFSIGNALED(how) ? "ended by signal " + std::to_string(WTERMSIG(how))
                             : "exit status " + std::to_string(WEXITSTATUS(how));
  return e;
}

}  // namespace dulmet_bench
