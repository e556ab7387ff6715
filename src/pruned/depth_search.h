// The counter-free depth-limited search for the count measures: dynamic
// programming over object sets with upper bounds passed down, lower bounds
// and solved subproblems cached by object set and remaining split levels,
// and nodes two levels above the leaves solved at once. It returns the
// risks and trees the literal searches return; it keeps no counters.
#pragma once
#include <cstddef>
#include <memory>
#include <vector>

#include "pruned/context.h"
#include "pruned/depth1_sweep.h"
#include "pruned/depth2.h"
#include "pruned/leaf_risk.h"
#include "pruned/node_frame.h"
#include "pruned/poll.h"
#include "pruned/set_cache.h"
#include "pruned/threshold_search.h"
#include "search/fault_injection.h"

namespace dulmet {
namespace pruned {

class DepthEngine {
 public:
  DepthEngine(const Context& c, std::size_t cache_budget);
  ~DepthEngine();
  DepthEngine(const DepthEngine&) = delete;
  DepthEngine& operator=(const DepthEngine&) = delete;

  // The root's optimum within `levels` split levels.
  double risk(int levels);
  // The optimal tree within the depth limit, in the full layout.
  double tree(double* record);
  // One risk per depth limit 1..maxlevel + 1 and, with `trees`, one tree
  // per limit (the limit varying fastest in the buffer).
  void all(double* risks, double* trees);

  std::size_t cache_bytes() const { return cache_.bytes(); }

 private:
  NodeFrame& frame(int level);
  Outcome solve_node(int level, int levels, double bound);
  Outcome search_node(int level, int levels, double h, double bound, double floor = 0.0);
  Outcome split_levels(int level, int levels, double h, double bound, double floor);
  ThresholdValue try_split(int level, int levels, int nl, double limit, double left_known,
                           double right_known);
  Outcome child(int level, unsigned char side, int levels, double bound, double floor);
  double lower_bound(int level, unsigned char side, int levels);
  double found_bound(int level, unsigned char side, int levels);
  double child_bound(double limit, double other);
  void remember(int level, unsigned char side, int levels, double value);
  void mark_split(NodeFrame& node, int predictor, int split);
  void write_tree(int level, int levels, double* slot, std::ptrdiff_t side_slots, const Outcome* known);
  void write_limit(int level, int limit, double* base, std::ptrdiff_t stride, std::ptrdiff_t slot,
                   const std::vector<Outcome>* root);

  const Context& c_;
  LeafRisk risk_;
  Poll poll_;
  SetCache cache_;
  Depth1Sweep sweep_;
  Depth2Sorted sorted2_;
  Depth2TwoValued pairs2_;
  std::vector<std::unique_ptr<NodeFrame>> frames_;
  std::vector<std::vector<int>> sides_;  // by level: the two child lists of the split tried
  std::vector<std::uint64_t> side_hash_;
  std::vector<std::vector<int>> cuts_;     // by level: the thresholds of the predictor tried
  std::vector<std::vector<double>> moved_;
  std::vector<std::uint64_t> visits_;  // by level: which visit of a node the frame holds
  std::uint64_t visit_count_ = 0;
  // By level and side: the last child searched there and a lower bound of it.
  struct Solved {
    std::vector<int> list;
    int levels = -1;
    double value = 0.0;
  };
  std::vector<Solved> recent_;
  double max_weight_ = 0.0;
  PlantedFaults faults_;  // test faults, read once; what they changed is reported back
  std::vector<double> shallow_;  // by level: a lower bound of the node with one level less
};

}  // namespace pruned
}  // namespace dulmet
