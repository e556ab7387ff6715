// Switches for the accelerated searches. They exist for tests and
// benchmarks, which compare the accelerated and the literal searches; no
// result, counter or hook call depends on them.
#pragma once
#include <cstddef>

namespace dulmet {
// Whether a kernel path is taken by its size threshold, always or never.
enum class KernelPath { by_size, always, never };

struct Accelerations {
  bool leaf_shortcut = true;   // nodes at the last level skip their split ranges
  bool count_kernel = true;    // parents of leaves solved from class counts or one pass per split
  bool subtree_cache = true;   // subtrees below the polled levels remembered by object list
  std::size_t cache_budget_bytes = std::size_t{256} << 20;  // per search
  // The count kernel's value-by-class tables (else one pass per value) and
  // its one-sweep regression over categorical subsets (else one pass each).
  KernelPath count_tables = KernelPath::by_size;
  KernelPath subset_sweeps = KernelPath::by_size;
  // Counter-free searches: an unordered predictor's subsets at two levels
  // above the leaves solved from pairs of the children's labelled trees
  // (else walked one by one), by the work each would take.
  KernelPath subset_pairs = KernelPath::by_size;
  bool colliding_cache_hash = false;  // every key hashes alike: the lists decide
  bool any() const { return leaf_shortcut || count_kernel || subtree_cache; }
};

// The switches every search reads; only tests and benchmarks change them,
// through search/test_seams.h.
const Accelerations& accelerations();
}  // namespace dulmet
