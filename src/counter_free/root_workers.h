// Threads inside one counter-free depth search. The root's splits are cut
// into tasks in enumeration order and taken by a pool of worker threads,
// each with its own engine (scratch and cache). A task's search is bounded
// by the risks other tasks have reached: by an earlier task's reached risk
// (ties go to the earlier split) and just above a later task's. The tasks'
// outcomes are combined in enumeration order, first strictly best, so the
// answer is the serial one for any number of threads. Only the calling
// thread calls hooks; workers stop on a flag it sets.
#pragma once
#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

#include "counter_free/context.h"
#include "counter_free/depth_search.h"
#include "counter_free/parallel_request.h"
#include "counter_free/reached_risks.h"

namespace dulmet {
namespace counter_free {

class RootPool {
 public:
  RootPool(const Context& c, std::size_t cache_budget, int threads);

  // The root within `levels` under `bound` over splits first..last-1, given
  // its outcome one level down; `*winner` gets the engine that found the
  // returned split, -1 for none.
  // `seed`: a risk some tree within `levels` under shallower's root split
  // reaches.
  Outcome solve(int levels, double bound, const Outcome& shallower, std::ptrdiff_t first, std::ptrdiff_t last,
                int* winner, double seed);
  DepthEngine& engine(int w) { return *engines_[w]; }
  bool stopped() const { return stop_.load(); }
  void stop() { stop_.store(true); }

 private:
  // What one run of root tasks left, by task.
  struct TaskRun {
    std::vector<Outcome> outcomes;
    std::vector<int> by;      // the engine that ran the task, -1 none
    std::vector<char> ended;  // ended early: the outcome does not count
  };
  int task_count(std::ptrdiff_t splits) const;
  std::ptrdiff_t position(const Outcome& o) const;  // o's root split in the enumeration, or -1
  double early_risk(int levels, double bound, const Outcome& shallower, std::ptrdiff_t at, double seed);
  void run_tasks(int levels, double bound, const std::vector<RootRange>& ranges, ReachedRisks& reached,
                 bool report, TaskRun* out);

  const Context& c_;
  SharedCache cache_;
  std::vector<RootSplit> splits_;
  std::vector<std::unique_ptr<DepthEngine>> engines_;
  std::atomic<bool> stop_{false};
  // No root split can cost less: one reaching it ends every later task.
  double floor_ = 0.0;
};

// The depth searches with a pool, and with the root restricted to one
// chunk of its splits when the request asks for it.
class ParallelDepth {
 public:
  ParallelDepth(const Context& c, std::size_t cache_budget, const Parallelism& how);

  double risk();
  double tree(double* record);
  void all(double* risks, double* trees);

 private:
  struct Known {
    bool set = false;
    Outcome outcome;
    int winner = -1;
  };
  Outcome whole_root(int levels, double bound, int* winner);
  Outcome chunk_root(int levels, double bound, int* winner);
  double seed(int levels, const Outcome& shallower, int engine_of);
  DepthEngine& engine(int w) { return w < 0 ? main_ : pool_.engine(w); }
  bool stopped() const { return pool_.stopped() || main_.stopped(); }

  const Context& c_;
  DepthEngine main_;  // the calling thread's: roots of one or two levels, hooks
  RootPool pool_;
  std::ptrdiff_t splits_, first_, last_;  // the chunk's root splits
  std::vector<Known> known_;    // by levels: the whole root's outcome
  double reached_before_;       // the chunk's bound at the deepest limit
};

}  // namespace counter_free
}  // namespace dulmet
