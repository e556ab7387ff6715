// What tests and benchmarks may change in the searches: the acceleration
// switches, and faults planted on purpose in the searches that run without
// counters. Searches only read them through the accessors below, once per
// search, never in an inner loop. Nothing outside tests and benchmarks
// installs seams (they do it for a scope through search/test_seams.h), so
// every search reads the defaults: every acceleration on, no fault.
#pragma once
#include <cstddef>
#include <cstdint>

namespace dulmet {
// Whether a kernel path is taken by its size threshold, always or never.
enum class KernelPath { by_size, always, never };

// No result, counter or hook call depends on these switches.
struct Accelerations {
  bool leaf_shortcut = true;   // nodes at the last level skip their split ranges
  bool count_kernel = true;    // parents of leaves solved from class counts or one pass per split
  bool subtree_cache = true;   // subtrees below the polled levels remembered by object list
  std::size_t cache_budget_bytes = std::size_t{256} << 20;  // per search
  // Of that budget, what the depth engine's results of at most two levels
  // may take: they are quick to find again.
  std::size_t two_level_cache_bytes = std::size_t{64} << 20;
  // The count kernel's value-by-class tables (else one pass per value) and
  // its one-sweep regression over categorical subsets (else one pass each).
  KernelPath count_tables = KernelPath::by_size;
  KernelPath subset_sweeps = KernelPath::by_size;
  // Counter-free searches: an unordered predictor's subsets at two levels
  // above the leaves solved from pairs of the children's labelled trees
  // (else walked one by one), by the work each would take.
  KernelPath subset_pairs = KernelPath::by_size;
  // Counter-free searches: the thresholds of a node two levels above the
  // leaves on ordered data, whole-number misclassification, all scored by
  // the crossing sweep (else searched in ranges), by the node's size.
  KernelPath crossing_sweeps = KernelPath::by_size;
  // By size: the places of the packed orders a predictor's range search may
  // split before the predictor is crossed instead, at any node size; -1:
  // from the node's size and classes.
  std::int64_t crossing_budget = -1;
  bool colliding_cache_hash = false;  // every key hashes alike: the lists decide
  bool any() const { return leaf_shortcut || count_kernel || subtree_cache; }
};

// Faults that let the tests comparing the counter-free searches with the
// counting ones show that a wrong bound makes the comparison fail. An engine
// copies them into its own state and, for every decision it takes on a
// planted fault, adds one to `applied`, then reports the count back, so a
// test can tell an engine that ignores the faults from a comparison that
// misses them. With every field at its default no search acts on them.
struct PlantedFaults {
  // Added to every lower bound of a subtree's risk before it is compared
  // with the best so far: subtrees that could still win are pruned.
  double lower_bound_excess = 0.0;
  // Subtracted from every upper bound handed to a child search: children
  // are searched for trees better than they need to be.
  double upper_bound_deficit = 0.0;
  // Added to every bound of the splits of an unordered predictor that a
  // walk over its subsets passes over branches on.
  double subset_bound_excess = 0.0;
  // Threads: every piece but the first of a node's split loop shared among
  // workers starts one predictor late, whose splits are never tried.
  bool piece_starts_late = false;
  // Added to the bounds of the children of each threshold a size-limited
  // search evaluates on an ordered predictor, which bound the thresholds
  // around it.
  double threshold_bound_excess = 0.0;
  // Added to every bound of a subset split's side summed from the optima
  // of its categories: subsets that could still win are passed over.
  double union_bound_excess = 0.0;
  // The first ordered predictor that splits, marked as a copy of an earlier
  // one by the count measures' depth engines: its splits are never tried.
  bool original_marked_copy = false;
  long applied = 0;  // decisions taken on a planted fault
  bool any() const {
    return lower_bound_excess != 0.0 || upper_bound_deficit != 0.0 || subset_bound_excess != 0.0 ||
           piece_starts_late || threshold_bound_excess != 0.0 || union_bound_excess != 0.0 ||
           original_marked_copy;
  }
  // A subtree's lower bound with the planted excess, and an upper bound
  // handed to a child with the planted deficit; each planted use counted.
  double raised(double lower_bound) {
    if (lower_bound_excess == 0.0) return lower_bound;
    ++applied;
    return lower_bound + lower_bound_excess;
  }
  double raised_union(double lower_bound) {
    if (union_bound_excess == 0.0) return lower_bound;
    ++applied;
    return lower_bound + union_bound_excess;
  }
  double lowered(double upper_bound) {
    if (upper_bound_deficit == 0.0) return upper_bound;
    ++applied;
    return upper_bound - upper_bound_deficit;
  }
};

struct Seams {
  Accelerations accelerations;
  PlantedFaults faults;
};

// The seams a test or benchmark installed, else null.
Seams* installed_seams();

// The switches a search reads: the installed ones, else the defaults.
const Accelerations& accelerations();

// The faults a search plants, with nothing applied yet: the installed ones,
// else none.
inline PlantedFaults faults_to_plant() {
  const Seams* s = installed_seams();
  PlantedFaults f = s ? s->faults : PlantedFaults{};
  f.applied = 0;
  return f;
}

// Adds the decisions a search took on planted faults to the installed count.
inline void report_applied_faults(long applied) {
  if (applied == 0) return;
  if (Seams* s = installed_seams()) s->faults.applied += applied;
}
}  // namespace dulmet
