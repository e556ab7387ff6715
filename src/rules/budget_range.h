// The leaf budgets a size-limited search hands to the first child of a
// split. A subtree that may still grow m levels holds at most 2^m leaves,
// each child at most 2^(m-1); budgets run from the largest the first child
// can use down to the smallest that leaves the second child within its own
// capacity.
#pragma once
#include <algorithm>
#include <cstdint>

namespace dulmet {
namespace size_limited {

struct BudgetRange {
  int half;  // the first child's largest budget
  int cap;   // the leaves the node can use: min(S, 2^m)
  int lowest() const { return cap - half; }
  // False when no division keeps both children within their capacity.
  bool admissible() const { return cap - half <= half; }
};

// Budget range of a node with size limit `limit` (at least 2) that may grow
// `levels` more levels (at least 1). Capacities are formed in 64 bits, so
// a depth limit beyond 30 levels still yields budgets within `limit`.
inline BudgetRange budget_range(int limit, int levels) {
  const std::int64_t capacity = levels >= 62 ? INT64_MAX : std::int64_t{1} << std::max(levels, 0);
  const std::int64_t half = std::min<std::int64_t>(std::int64_t{limit} - 1, capacity / 2);
  const std::int64_t cap = std::min<std::int64_t>(limit, capacity);
  return {static_cast<int>(half), static_cast<int>(cap)};
}

}  // namespace size_limited
}  // namespace dulmet
