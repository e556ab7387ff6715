// What a searched subtree adds to the counters and the deepest leaf level
// it reaches, measured while it is searched and replayed when the cache
// answers for it instead.
#pragma once
#include <cstdint>

#include "counter_mode/search_context.h"
#include "counter_mode/subtree_cache.h"
#include "search/counters.h"

namespace dulmet {

// Measures from construction to finish(); the depth reached before is
// restored on top of the subtree's own, also when an exception passes.
class EffectScope {
 public:
  explicit EffectScope(SearchCounters& c)
      : c_(c),
        nn0_(static_cast<std::uint32_t>(c.nn)),
        ns0_(static_cast<std::uint32_t>(c.ns)),
        nst0_(static_cast<std::uint32_t>(c.nst)),
        depth0_(c.depth) {
    c_.depth = 0;
  }
  ~EffectScope() { restore_depth(); }
  EffectScope(const EffectScope&) = delete;
  EffectScope& operator=(const EffectScope&) = delete;

  SubtreeEffect finish() {
    SubtreeEffect e;
    e.nn = static_cast<std::uint32_t>(c_.nn) - nn0_;
    e.ns = static_cast<std::uint32_t>(c_.ns) - ns0_;
    e.nst = static_cast<std::uint32_t>(c_.nst) - nst0_;
    e.reach = c_.depth;
    restore_depth();
    return e;
  }

 private:
  void restore_depth() {
    if (c_.depth < depth0_) c_.depth = depth0_;
  }
  SearchCounters& c_;
  std::uint32_t nn0_, ns0_, nst0_;
  int depth0_;
};

inline void replay(SearchCounters& c, const SubtreeEffect& e) {
  bump(c.nn, e.nn);
  bump(c.ns, e.ns);
  bump(c.nst, e.nst);
  if (c.depth < e.reach) c.depth = e.reach;
}

}  // namespace dulmet
