// Threads inside one counter-free sums-of-squares depth search.
#pragma once
#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

#include "pruned/poll.h"
#include "pruned/squares_data.h"
#include "pruned/squares_search.h"

namespace dulmet {
namespace pruned {

// Workers that search the root's predictors, each with an engine of its
// own (frames, scratch, cache), taking them in order. A predictor's search
// is bounded strictly by the risks earlier predictors have reached when it
// starts (ties go to the earlier). The predictors' first
// best splits are combined in enumeration order, first strictly best, so
// the answer is the serial one for any number of threads. Only the
// calling thread calls hooks.
class SquaresRootPool {
 public:
  SquaresRootPool(const SquaresData& d, std::size_t cache_budget, int threads);
  ~SquaresRootPool();
  SquaresRootPool(const SquaresRootPool&) = delete;
  SquaresRootPool& operator=(const SquaresRootPool&) = delete;

  // The root's first best split within `levels` below `limit` (cut -1:
  // none); `poll` is the calling thread's, whose stop the workers hear.
  SquaresEngine::PredictorBest solve(int levels, double limit, Poll& poll);

 private:
  const SquaresData& d_;
  std::vector<std::unique_ptr<SquaresEngine>> engines_;
  std::atomic<bool> stop_{false};
};

}  // namespace pruned
}  // namespace dulmet
