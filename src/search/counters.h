// The search counters are 32-bit and may wrap on long searches; the
// arithmetic goes through unsigned so the wrap is defined.
#pragma once
#include <cstdint>

#include "rules/leaf_rule.h"
#include "search/abort.h"
#include "search/state.h"

namespace dulmet {

// Every node entry and split passes through here, which makes it the one
// place for the abort tick.
inline void bump(int& counter, std::int64_t delta = 1) {
  abort_tick();
  counter = static_cast<int>(static_cast<std::uint32_t>(counter) +
                             static_cast<std::uint32_t>(static_cast<std::uint64_t>(delta)));
}

// The literal searches note reached levels in the exported `depth`.
inline void note_leaf_depth(int level) { note_leaf_depth(depth, level); }

}  // namespace dulmet
