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

#include "counter_free/parallel_request.h"
#include "counter_free/poll.h"
#include "counter_free/set_cache.h"
#include "counter_free/shared_cache.h"
#include "counter_free/squares_data.h"
#include "counter_free/squares_frame.h"
#include "counter_free/squares_leaf_parent.h"
#include "counter_free/squares_pairs.h"
#include "counter_free/squares_thresholds.h"
#include "search/dispatch.h"
#include "search/fault_injection.h"

namespace dulmet {
namespace counter_free {

class SquaresRootPool;

class SquaresEngine {
 public:
  SquaresEngine(const SquaresData& d, std::size_t cache_budget);
  ~SquaresEngine();
  SquaresEngine(const SquaresEngine&) = delete;
  SquaresEngine& operator=(const SquaresEngine&) = delete;

  // The root's optimum within `levels` split levels.
  double risk(int levels);
  // The optimal tree within the depth limit, in the full layout.
  double tree(double* record);
  // One risk per depth limit 1..maxlevel + 1 and, with `trees`, one tree
  // per limit (the limit varying fastest in the buffer).
  void all(double* risks, double* trees);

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
  SquaresFrame& frame(int level) { return *frames_[level]; }
  Outcome solve_node(int level, int levels, double bound);
  // Throws OutOfOrderRisk where the literal search could choose otherwise.
  Outcome split_levels(int level, int levels, double h, double bound);
  SquaresSplit try_split(int level, int levels, int nl, double limit, double left_known,
                         double right_known);
  // Thresholds lo..hi-1 of the predictor (hi -1: to its last).
  PredictorBest search_predictor(int level, int levels, int i, double limit,
                                 const std::atomic<double>* reached = nullptr, int lo = 0,
                                 int hi = -1);
  Outcome child(int level, unsigned char side, int levels, double bound);
  double known_bound(int level, unsigned char side, int levels);
  bool find_known(int levels, const int* list, int n, std::uint64_t hash, Outcome* out) const;
  void store_known(int levels, const int* list, int n, std::uint64_t hash, const Outcome& o);
  double child_bound(double limit, double other);
  void write_tree(int level, int levels, double* slot, std::ptrdiff_t side_slots,
                  const Outcome* known);
  void write_limit(int level, int limit, double* base, std::ptrdiff_t stride, std::ptrdiff_t slot,
                   const std::vector<Outcome>* root);

  const SquaresData& d_;
  Poll poll_;
  SetCache cache_;
  SquaresLeafParent leaf_parent_;
  std::unique_ptr<SquaresPairs> pairs_;  // two-valued data with exact sums
  std::vector<std::unique_ptr<SquaresFrame>> frames_;
  std::vector<std::vector<int>> sides_;  // by level and side: the child lists of the split tried
  std::vector<std::uint64_t> side_hash_;
  std::vector<std::vector<int>> cuts_;   // by level: the thresholds of the predictor tried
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
