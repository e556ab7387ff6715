// What a searched subtree adds to the counters and the deepest leaf level
// it reaches, measured while it is searched and replayed when the cache
// answers for it instead.
#pragma once
#include <cstdint>

#include "search/counters.h"
#include "search/state.h"
#include "search/subtree_cache.h"

namespace dulmet {

// Measures from construction to finish(); the depth reached before is
// restored on top of the subtree's own.
class EffectScope {
 public:
  EffectScope()
      : nn0_(static_cast<std::uint32_t>(nn)),
        ns0_(static_cast<std::uint32_t>(ns)),
        nst0_(static_cast<std::uint32_t>(nst)),
        depth0_(depth) {
    depth = 0;
  }
  SubtreeEffect finish() {
    SubtreeEffect e;
    e.nn = static_cast<std::uint32_t>(nn) - nn0_;
    e.ns = static_cast<std::uint32_t>(ns) - ns0_;
    e.nst = static_cast<std::uint32_t>(nst) - nst0_;
    e.reach = depth;
    if (depth < depth0_) depth = depth0_;
    return e;
  }

 private:
  std::uint32_t nn0_, ns0_, nst0_;
  int depth0_;
};

inline void replay(const SubtreeEffect& e) {
  bump(nn, e.nn);
  bump(ns, e.ns);
  bump(nst, e.nst);
  if (depth < e.reach) depth = e.reach;
}

}  // namespace dulmet
