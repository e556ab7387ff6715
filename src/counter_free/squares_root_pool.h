// Threads inside one counter-free sums-of-squares depth search.
#pragma once
#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

#include "counter_free/poll.h"
#include "counter_free/shared_cache.h"
#include "counter_free/squares_data.h"
#include "counter_free/squares_search.h"

namespace dulmet {
namespace counter_free {

// Workers that search the root's predictors, cut into pieces of
// contiguous thresholds, each worker with an engine of its own (frames,
// scratch) and one cache shared by all, taking the pieces in order. Every search is
// bounded from the start by the risk the root split one level down
// reaches (tied by the predictors up to its own, beaten by later ones),
// strictly by the risks earlier pieces reached when it starts, and just
// above the least risk any piece has reached, read as it falls (ties go
// to the earlier piece). The pieces' first
// best splits are combined in enumeration order, first strictly best, so
// the answer is the serial one for any number of threads. Only the
// calling thread calls hooks.
class SquaresRootPool {
 public:
  // Every engine keeps its solved subtrees in `cache`.
  SquaresRootPool(const SquaresData& d, SharedCache* cache, int threads);
  ~SquaresRootPool();
  SquaresRootPool(const SquaresRootPool&) = delete;
  SquaresRootPool& operator=(const SquaresRootPool&) = delete;

  // The root's first best split within `levels` below `limit` (cut -1:
  // none). `seed`: the risk the split of `shallower` (the root one level
  // down) reaches with `levels`, or infinity. `poll` is the calling
  // thread's, whose stop the workers hear.
  SquaresEngine::PredictorBest solve(int levels, double limit, const Outcome& shallower,
                                     double seed, Poll& poll);

 private:
  const SquaresData& d_;
  std::vector<std::unique_ptr<SquaresEngine>> engines_;
  std::atomic<bool> stop_{false};
  std::atomic<double> reached_{0.0};
};

}  // namespace counter_free
}  // namespace dulmet
