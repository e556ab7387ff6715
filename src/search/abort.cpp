/*
 * Keeps one stop flag beside the tick countdown.
 */
#include "search/abort.h"

#include "hooks/callbacks.h"

namespace dulmet {
namespace {
bool stop_requested = false;
}

int abort_countdown = kTicksPerPoll;

void poll_abort() {
  abort_countdown = kTicksPerPoll;
  if (!stop_requested && isabortpending() != 0) stop_requested = true;
  if (stop_requested) {
    // At zero the next tick polls again, and the set flag throws without another host query.
    abort_countdown = 0;
    throw SearchAborted{};
  }
}

void reset_abort() {
  stop_requested = false;
  abort_countdown = kTicksPerPoll;
}

}  // namespace dulmet
