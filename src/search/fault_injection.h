// Faults planted on purpose in the searches that run without counters
// (algotype bit 64), so the tests that compare them with the counting
// searches can show that a wrong bound makes the comparison fail. Nothing
// outside tests sets them; with every field at its default no search acts
// on them.
//
// An engine reads planted_faults() once per search into its own context
// (never in an inner loop) and, for every decision it takes on a planted
// fault, adds one to `applied`, so a test can tell an engine that ignores
// the faults from a comparison that misses them. Tests plant them through
// search/test_seams.h.
#pragma once

namespace dulmet {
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
  long applied = 0;  // decisions taken on a planted fault
  bool any() const {
    return lower_bound_excess != 0.0 || upper_bound_deficit != 0.0 || subset_bound_excess != 0.0 ||
           piece_starts_late;
  }
};

inline PlantedFaults& planted_faults() {
  static PlantedFaults faults;
  return faults;
}
}  // namespace dulmet
