// Switches for the accelerated searches. They exist for tests and
// benchmarks, which compare the accelerated and the literal searches; no
// result, counter or hook call depends on them.
#pragma once
#include <cstddef>

namespace dulmet {
struct Accelerations {
  bool leaf_shortcut = true;   // nodes at the last level skip their split ranges
  bool count_kernel = true;    // parents of leaves solved from class counts or one pass per split
  bool subtree_cache = true;   // subtrees below the polled levels remembered by object list
  std::size_t cache_budget_bytes = std::size_t{256} << 20;  // per search
  bool any() const { return leaf_shortcut || count_kernel || subtree_cache; }
};

Accelerations& accelerations();

// Scoped override for tests and benchmarks.
class AccelerationScope {
 public:
  explicit AccelerationScope(const Accelerations& a) : saved_(accelerations()) { accelerations() = a; }
  ~AccelerationScope() { accelerations() = saved_; }
  AccelerationScope(const AccelerationScope&) = delete;
  AccelerationScope& operator=(const AccelerationScope&) = delete;

 private:
  Accelerations saved_;
};

inline Accelerations literal_only() { return {false, false, false, 0}; }
}  // namespace dulmet
