// Interruption polls for a search that keeps no literal call points: a
// clock read every few dozen ticks, the host's hook every millisecond, and
// once at the first tick, so that a host that asked to stop before the
// search began is heard at once.
#pragma once
#include <atomic>
#include <chrono>

#include "hooks/callbacks.h"
#include "search/abort.h"

namespace dulmet {
namespace counter_free {

class Poll {
 public:
  // True once the host has asked the search to stop.
  bool tick() {
    // A host that wants the call stopped at once unwinds it from here; off
    // the calling thread only the flag is read.
    if (!watch_) abort_tick();
    if (held_) return false;
    if (stopped_) return true;
    if (++ticks_ < kTicksPerClock && polled_) return false;
    ticks_ = 0;
    if (watch_) {
      polled_ = true;
      return stopped_ = flags_set();
    }
    const auto now = std::chrono::steady_clock::now();
    if (polled_ && now - last_ < std::chrono::milliseconds(1)) return false;
    polled_ = true;
    last_ = now;
    stopped_ = isinterrupted() != 0;
    return stopped_;
  }
  bool stopped() const { return stopped_; }
  // Off the calling thread: stop when `flag` is set, never ask the host.
  void watch(const std::atomic<bool>* flag) { watch_ = flag; }
  // Off the calling thread, for one piece of work: stop also when `flag`
  // is set (null: none). The next tick reads the flags afresh.
  void watch_task(const std::atomic<bool>* flag) {
    task_ = flag;
    stopped_ = false;
    ticks_ = kTicksPerClock;
  }
  // Off the calling thread, for one piece of a shared node inside the task:
  // stop also when `flag` is set (null: none). The flags are read at once,
  // so a stop heard before stays heard.
  void watch_piece(const std::atomic<bool>* flag) {
    piece_ = flag;
    if (watch_) stopped_ = flags_set();
  }
  // From here on the search runs to its end: it rebuilds what it has found.
  void hold() {
    held_ = true;
    stopped_ = false;
  }

 private:
  bool flags_set() const {
    return watch_->load(std::memory_order_relaxed) || (task_ && task_->load(std::memory_order_relaxed)) ||
           (piece_ && piece_->load(std::memory_order_relaxed));
  }

  static constexpr int kTicksPerClock = 32;
  int ticks_ = 0;
  bool stopped_ = false, held_ = false, polled_ = false;
  const std::atomic<bool>* watch_ = nullptr;
  const std::atomic<bool>* task_ = nullptr;
  const std::atomic<bool>* piece_ = nullptr;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

}  // namespace counter_free
}  // namespace dulmet
