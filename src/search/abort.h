// The in-search abort. The interruption polls of the searches sit at
// shallow levels only, where one poll can be minutes apart; this check is
// ticked at every node and split the searches evaluate, asks the host
// every kTicksPerPoll ticks whether it wants the call stopped, and then
// unwinds the whole call. Once asked, every later tick throws again, so a
// caught abort inside a nested search cannot let the outer one go on.
#pragma once

namespace dulmet {

struct SearchAborted {};

inline constexpr int kTicksPerPoll = 1024;

// Ticks left until the next host query; reset by every query.
extern int abort_countdown;

// Asks the host (through the hook isabortpending) and throws SearchAborted
// when it wants the call stopped, now or at any earlier query.
void poll_abort();

// Forgets an earlier stop request: called when a driver call begins.
void reset_abort();

inline void abort_tick() {
  if (--abort_countdown <= 0) poll_abort();
}

}  // namespace dulmet
