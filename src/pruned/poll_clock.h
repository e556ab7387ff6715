// Paces the interruption poll of a search that keeps no counters: the
// clock is read every few dozen nodes and the host is asked once a couple
// of milliseconds have passed, so a reply comes quickly whatever a node
// costs. Once the host has said yes, the answer stays yes.
#pragma once
#include <chrono>

#include "hooks/callbacks.h"

namespace dulmet {
namespace pruned {

class PollClock {
 public:
  PollClock() : last_(std::chrono::steady_clock::now()) {}

  // Called once per node; true once the host has asked to stop.
  bool interrupted() {
    if (stopped_) return true;
    if (++nodes_ < kNodesPerClockRead) return false;
    nodes_ = 0;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < kPollInterval) return false;
    last_ = now;
    return ask();
  }
  // Asks the host now (at the root, once per split index).
  bool ask() {
    if (!stopped_ && isinterrupted() != 0) stopped_ = true;
    return stopped_;
  }
  bool stopped() const { return stopped_; }

 private:
  static constexpr int kNodesPerClockRead = 32;
  static constexpr std::chrono::milliseconds kPollInterval{2};
  std::chrono::steady_clock::time_point last_;
  int nodes_ = 0;
  bool stopped_ = false;
};

}  // namespace pruned
}  // namespace dulmet
