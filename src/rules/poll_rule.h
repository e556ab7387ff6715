// Which split indices call the hooks: progress at the root, the
// interruption poll at the shallow levels (or at the root only).
#pragma once

#include "hooks/callbacks.h"
#include "rules/search_limits.h"

namespace dulmet {

enum class PollReach { root, shallow };

inline bool reports_progress(int level) { return level == 0; }

inline bool polls_at(const SearchLimits& lim, int level, PollReach reach = PollReach::shallow) {
  return level == 0 || (reach == PollReach::shallow && level <= lim.maxilevel);
}

// Whether a split index at `level` calls any hook.
inline bool calls_hooks(const SearchLimits& lim, int level, PollReach reach = PollReach::shallow) {
  return reports_progress(level) || polls_at(lim, level, reach);
}

// The hooks of one split index, rejected indices included. True: stop at once.
inline bool interrupted_at(const SearchLimits& lim, int level, int i, int j,
                           PollReach reach = PollReach::shallow) {
  if (reports_progress(level)) outputprogress(&i, &j);
  return polls_at(lim, level, reach) && isinterrupted() != 0;
}

}  // namespace dulmet
