// The counter-free depth-limited search for sums of squares: dynamic
// programming over object sets with upper bounds passed down, solved
// subproblems and proven lower bounds cached by object set and remaining
// split levels, and leaf parents solved by one sweep per predictor. It
// returns the risks and trees the literal searches return, or gives the
// request back where a risk that rounds below zero makes the order of the
// literal search matter.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "counter_free/depth_records.h"
#include "counter_free/parallel_request.h"
#include "counter_free/poll.h"
#include "counter_free/set_cache.h"
#include "counter_free/shared_cache.h"
#include "counter_free/squares_data.h"
#include "counter_free/squares_frame.h"
#include "counter_free/squares_leaf_pair.h"
#include "counter_free/squares_leaf_parent.h"
#include "counter_free/squares_pairs.h"
#include "counter_free/squares_subsets.h"
#include "counter_free/squares_thresholds.h"
#include "search/dispatch.h"
#include "search/seams.h"

namespace dulmet {
namespace counter_free {

class SquaresRootPool;

// Answers risk(levels), tree(record) and all(risks, trees) (DepthRecords).
class SquaresEngine : public DepthRecords<SquaresEngine> {
 public:
  SquaresEngine(const SquaresData& d, std::size_t cache_budget);
  ~SquaresEngine();
  SquaresEngine(const SquaresEngine&) = delete;
  SquaresEngine& operator=(const SquaresEngine&) = delete;

  // The first best split of one predictor: its index among the
  // predictor's thresholds (-1: none below the limit), risk, the risk of
  // the child searched first, and the largest value sent left.
  struct PredictorBest {
    int predictor = -1, cut = -1, split = 0;
    double value = 0.0, first = 0.0;
  };
  // Solved subtrees kept in `cache`, which other engines share, in place
  // of this engine's own.
  void share_cache(SharedCache* cache) { shared_ = cache; }
  // Roots of three or more split levels search their predictors on `pool`.
  void share_root(SquaresRootPool* pool) { pool_ = pool; }
  // A worker's engine: it stops on `stop`, calls no hook, and searches
  // the root's predictors one at a time.
  void work_for(const std::atomic<bool>* stop) {
    poll_.watch(stop);
    worker_ = true;
  }
  // A worker's engine: from here on it stops also when `cancel` is set
  // (null: none).
  void watch_task(const std::atomic<bool>* cancel) { poll_.watch_task(cancel); }
  // Thresholds lo..hi-1 of predictor i at the root. `reached`: a risk
  // other searches have reached, which this one may tie but not exceed.
  PredictorBest root_predictor(int levels, int i, int lo, int hi, double limit,
                               const std::atomic<double>* reached);
  double root_seed(int levels, const Outcome& shallower, double limit);
  bool stopped() const { return poll_.stopped(); }
  // What the serial search has solved: optima and proven lower bounds by
  // object set (0-based, ascending) and split levels.
  const SetCache& solved() const { return cache_; }

 private:
  friend class DepthRecords<SquaresEngine>;
  void fill_root() { frame(0).fill_root(d_); }
  void mark_children(int level, const Outcome& o) { frame(level).mark(d_, o.predictor, o.split); }
  void fill_child(int level, unsigned char side) { frame(level + 1).fill_child(d_, frame(level), side); }
  double recorded(double value) const { return value; }
  Poll& poll() { return poll_; }
  int max_levels() const { return d_.maxlevel; }

  SquaresFrame& frame(int level) { return *frames_[level]; }
  Outcome solve_node(int level, int levels, double bound);
  // Throws OutOfOrderRisk where the literal search could choose otherwise.
  Outcome split_levels(int level, int levels, double h, double bound);
  // `alone`: the split is its predictor's only threshold here, so no range
  // of thresholds needs its children's optima.
  SquaresSplit try_split(int level, int levels, int nl, double limit, double left_known,
                         double right_known, bool alone = false);
  // Thresholds lo..hi-1 of the predictor (hi -1: to its last).
  PredictorBest search_predictor(int level, int levels, int i, double limit,
                                 const std::atomic<double>* reached = nullptr, int lo = 0,
                                 int hi = -1);
  // The subsets of unordered predictor i, each split tried as a threshold is.
  PredictorBest search_subsets(int level, int levels, int i, double limit);
  Outcome child(int level, unsigned char side, int levels, double bound);
  double known_bound(int level, unsigned char side, int levels);
  bool find_known(int levels, const int* list, int n, std::uint64_t hash, Outcome* out) const;
  void store_known(int levels, const int* list, int n, std::uint64_t hash, const Outcome& o);
  double child_bound(double limit, double other);

  // What the predictors of a three-level node's search reached on its
  // two-level children, carried from each evaluated threshold to the ones
  // beside it: a child only gains objects as its threshold moves away, so
  // no predictor splits it better than it split the child nearer its side.
  struct Carry {
    int level = -1;                   // the children's level; -1: off
    int slots = 0, slot = -1, from[2] = {-1, -1};
    int side = -1;                    // the child being solved
    double high[2] = {0.0, 0.0};      // upper bounds of the children's optima
    std::vector<double> lows;         // by slot, side, predictor: a lower bound
  };
  void carry_place(int slot, int a, int b, double left_high, double right_high);

  const SquaresData& d_;
  Carry carry_;
  Poll poll_;
  SetCache cache_;
  SquaresLeafParent leaf_parent_;
  std::unique_ptr<SquaresPairs> pairs_;  // two-valued data with exact sums
  std::unique_ptr<SquaresLeafPair> leaf_pair_;  // the children of two-level nodes, otherwise
  std::vector<std::unique_ptr<SquaresFrame>> frames_;
  std::vector<std::vector<int>> sides_;  // by level and side: the child lists of the split tried
  std::vector<std::uint64_t> side_hash_;
  std::vector<std::vector<int>> cuts_;   // by level: the thresholds of the predictor tried
  std::vector<std::unique_ptr<SquaresSubsets>> subsets_;  // by level, for unordered predictors
  double slack_;
  PlantedFaults faults_;  // test faults, read once; what they changed is reported back
  SharedCache* shared_ = nullptr;
  SquaresRootPool* pool_ = nullptr;
  bool worker_ = false;
  bool root_ready_ = false;  // a worker's root frame is filled
};

// Runs a depth-limited `kind` on the current driver call when the search
// serves it, on `threads` threads (from 3 split levels); false when the caller
// must run the counter-mode search.
bool run_squares(SearchKind kind, double* risks, double* treebuf, int threads);

}  // namespace counter_free
}  // namespace dulmet
