// The limits every search rule reads: taken from the search state by the
// literal searches at each use, and once per search by the engines.
#pragma once

#include "search/state.h"

namespace dulmet {

struct SearchLimits {
  int maxlevel = 0;     // a node at this level is always a leaf
  int maxilevel = 0;    // deepest level that polls the interruption
  int minnodesize = 0;  // a node of at most this many objects is a leaf
};

inline SearchLimits current_limits() { return {maxlevel, maxilevel, minnodesize}; }

}  // namespace dulmet
