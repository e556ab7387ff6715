// The counter-free depth-limited search for the count measures: dynamic
// programming over object sets with upper bounds passed down, lower bounds
// and solved subproblems cached by object set and remaining split levels,
// and nodes two levels above the leaves solved at once. It returns the
// risks and trees the literal searches return; it keeps no counters.
#pragma once
#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

#include "counter_free/context.h"
#include "counter_free/depth1_sweep.h"
#include "counter_free/depth2.h"
#include "counter_free/depth_records.h"
#include "counter_free/leaf_risk.h"
#include "counter_free/node_frame.h"
#include "counter_free/node_sharing.h"
#include "counter_free/poll.h"
#include "counter_free/layered_cache.h"
#include "counter_free/set_cache.h"
#include "counter_free/shared_cache.h"
#include "counter_free/subset_bounds.h"
#include "counter_free/subset_walk.h"
#include "counter_free/side_bits.h"
#include "counter_free/three_leaf_check.h"
#include "counter_free/threshold_search.h"
#include "search/seams.h"

namespace dulmet {
namespace counter_free {

// The root's splits in enumeration order: predictor by predictor, each
// predictor's thresholds ascending; `value` is the largest value sent left.
struct RootSplit {
  int predictor, value;
};
std::vector<RootSplit> root_splits(const Context& c);

// A bound on the root's splits that other searches of the same root prove:
// a split must cost strictly less to matter.
class RootBound {
 public:
  virtual ~RootBound() = default;
  virtual double limit() const = 0;
  // This search's root has a split (or leaf) of risk `value`.
  virtual void achieved(double value) = 0;
};

// A root search restricted to splits first..last-1 of the enumeration,
// given the root's outcome one level down.
struct RootRange {
  std::ptrdiff_t first = 0, last = 0;
  Outcome shallower;
  RootBound* bound = nullptr;
};

// Answers risk(levels), tree(record) and all(risks, trees) (DepthRecords).
class DepthEngine : public DepthRecords<DepthEngine> {
 public:
  DepthEngine(const Context& c, std::size_t cache_budget);
  ~DepthEngine();
  DepthEngine(const DepthEngine&) = delete;
  DepthEngine& operator=(const DepthEngine&) = delete;

  // The root within `levels` under `bound`, only the splits of `range`.
  Outcome solve_root(int levels, double bound, const RootRange* range);
  // The tree of a root outcome this engine (or any) found, in the full layout.
  void write_root(double* record, const Outcome& root);
  // The tree of limit k (1-based) of `all`, from its root outcomes.
  void write_limit_tree(int k, double* trees, const std::vector<Outcome>& roots);
  // The risk of the tree of `root` (the root's outcome within levels - 1,
  // exact) with every leaf split once more at its best single split: a tree
  // within `levels` under root's first split, so its risk bounds that
  // split's optimum from above.
  double deepened(int levels, const Outcome& root);
  // Polls read `stop` instead of the host, and progress is not reported:
  // for searches off the calling thread.
  void run_quietly(const std::atomic<bool>* stop);
  // While quiet: the searches from here on stop also when `cancel` is set.
  void watch_task(const std::atomic<bool>* cancel) { poll_.watch_task(cancel); }
  bool stopped() const { return poll_.stopped(); }
  // Solved subproblems go to `shared` (engines on other threads read them)
  // in place of this engine's own cache.
  void share_cache(SharedCache* shared) { shared_ = shared; }
  // While quiet, inside root task `task`: the split loops of the root's
  // children are posted to `board` for idle workers to help with (null:
  // none).
  void share_nodes(HelpBoard* board, int task) { board_ = board, task_ = task; }
  // A lower bound of the root's optimum at any depth: no tree costs less
  // (0, or with leaves counted a leaf per class present).
  double root_floor();
  // Runs piece `piece` of another engine's posted node into its result.
  void help(NodeJob& job, int piece);

 private:
  friend class DepthRecords<DepthEngine>;
  void fill_root() { frame(0).fill_root(c_); }
  void mark_children(int level, const Outcome& o) { mark_split(frame(level), o.predictor, o.split); }
  void fill_child(int level, unsigned char side) { frame(level + 1).fill_child(c_, frame(level), side); }
  double recorded(double value) const { return risk_.risk_part(value); }
  Poll& poll() { return poll_; }
  int max_levels() const { return c_.maxlevel; }

  NodeFrame& frame(int level);
  double deepen(int level, int levels, const Outcome* known);
  const Outcome* find_known(int levels, const int* list, int n, std::uint64_t hash);
  void keep(int levels, const int* list, int n, std::uint64_t hash, const Outcome& o);
  Outcome solve_node(int level, int levels, double bound);
  Outcome search_node(int level, int levels, double h, double bound, double floor = 0.0);
  Outcome split_levels(int level, int levels, double h, double bound, double floor);
  // The split loop of a node whose tree one level down is `shallower`,
  // its splits below `cap` (a known tree's value with its margin); with
  // `job`, only the predictors of its piece `piece`.
  PieceResult scan_splits(int level, int levels, double h, double bound, double floor,
                          const Outcome& shallower, double cap, NodeJob* job = nullptr,
                          int piece = -1);
  // The same loop cut into pieces shared with idle workers.
  PieceResult shared_splits(int level, int levels, double h, double bound, double floor,
                            const Outcome& shallower, double cap);
  void run_piece(NodeJob& job, int piece);
  RootShare root_share() const;
  double early_risk(int level, int levels, const Outcome& shallower, double bound);
  bool cheap_refusal(const NodeFrame& node, double bound);
  bool no_pure_caterpillar(const NodeFrame& node, int levels, double bound,
                           const Outcome& shallower);
  bool deep_enough(const Outcome& shallower, int levels) const;
  int levels_within(double bound) const;
  ThresholdValue try_split(int level, int levels, int nl, double limit, double left_known,
                           double right_known, const int* left_counts = nullptr);
  Outcome child(int level, unsigned char side, int levels, double bound, double floor);
  double lower_bound(int level, unsigned char side, int levels);
  double bits_bound(int level, unsigned char side, int levels, int count, int other);
  double found_bound(int level, unsigned char side, int levels);
  double child_bound(double limit, double other);
  bool two_sided(const NodeFrame& f, int levels, double shallower, const int* left_counts,
                 double left_known, double right_known, ThresholdValue& v);
  void remember(int level, unsigned char side, int levels, double value);
  void subset_levels(int level, int levels, int i, double bound, double floor, double& r,
                     Outcome& best);
  void mark_split(NodeFrame& node, int predictor, int split);
  int fill_sides(int level);
  bool bound_unions(int level, int levels, int i, const std::vector<int>& parts);

  const Context& c_;
  LeafRisk risk_;
  Poll poll_;
  LayeredCache cache_;
  Depth1Sweep sweep_;
  Depth2Sorted sorted2_;
  Depth2TwoValued pairs2_;
  SideBits bits_;
  ThreeLeafCheck three_;
  std::vector<std::unique_ptr<NodeFrame>> frames_;
  std::vector<std::vector<int>> sides_;  // by level: the two child lists of the split tried
  std::vector<std::uint64_t> side_hash_;
  std::vector<std::vector<int>> cuts_;     // by level: the thresholds of the predictor tried
  std::vector<std::vector<double>> moved_;
  std::vector<std::vector<int>> left_counts_;  // by level: class counts left of the cursor
  std::vector<int> rest_counts_;
  std::vector<std::uint64_t> visits_;  // by level: which visit of a node the frame holds
  // By level: the category counts and subset walk of the predictor tried.
  std::vector<CategoryCounts> categories_;
  std::vector<std::unique_ptr<SubsetWalk>> walks_;
  std::vector<SubsetBounds> unions_;  // by level: bounds of the subsets' sides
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
  const RootRange* range_ = nullptr;  // set during solve_root only
  std::vector<int> root_counts_;      // by predictor: its root splits
  bool root_filled_ = false;          // frame 0 holds the root
  bool quiet_ = false;
  SharedCache* shared_ = nullptr;
  // While a child of a shared root is searched: the root split's limit and
  // the other child's known bound.
  double root_limit_ = 0.0, root_other_ = 0.0;
  Outcome shared_copy_;  // what find_known last copied out of shared_
  HelpBoard* board_ = nullptr;  // set while a root task runs on a pool
  int task_ = 0;
};

}  // namespace counter_free
}  // namespace dulmet
