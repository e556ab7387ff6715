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

namespace dulmet {
namespace pruned {

class DepthEngine {
 public:
  DepthEngine(const Context& c, std::size_t cache_budget);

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
  Outcome search_node(int level, int levels, double h, double bound);
  Outcome split_levels(int level, int levels, double h, double bound);
  Outcome child(int level, unsigned char side, int levels, double bound);
  double lower_bound(int level, unsigned char side, int levels);
  void mark_split(NodeFrame& node, int predictor, int split);
  void write_tree(int level, int levels, double* slot, long side_slots, const Outcome* known);
  void write_limit(int level, int limit, double* base, long stride, long slot,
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
};

}  // namespace pruned
}  // namespace dulmet
