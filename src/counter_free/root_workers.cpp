#include "counter_free/root_workers.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <thread>

#include "counter_free/reached_risks.h"
#include "hooks/callbacks.h"
#include "search/seams.h"

namespace dulmet {
namespace counter_free {
namespace {
constexpr double kNoBound = std::numeric_limits<double>::infinity();
// Few tasks per thread where a task's thresholds of one predictor bound
// each other (the range search); two still even out the cost.
constexpr std::ptrdiff_t kTasksPerThread = 2;
constexpr std::ptrdiff_t kMostSplitsPerTask = 8;

class TaskBound : public RootBound {
 public:
  TaskBound(ReachedRisks& risks, int task, std::ptrdiff_t first) : risks_(risks), task_(task), first_(first) {}
  double limit() const override { return risks_.limit(task_, first_); }
  void achieved(double value) override { risks_.reach(task_, value); }

 private:
  ReachedRisks& risks_;
  int task_;
  std::ptrdiff_t first_;
};

// Outcomes of tasks in enumeration order: the first strictly best.
bool better(const Outcome& o, const Outcome& best) {
  return o.kind == Outcome::exact && (best.kind != Outcome::exact || o.value < best.value);
}
}  // namespace

RootPool::RootPool(const Context& c, std::size_t cache_budget, int threads)
    : c_(c),
      cache_(cache_budget, c.n, std::max(threads, 1), accelerations().two_level_cache_bytes),
      splits_(root_splits(c)) {
  for (int w = 0; w < std::max(threads, 1); ++w) {
    engines_.push_back(std::make_unique<DepthEngine>(c, 0));
    engines_.back()->run_quietly(&stop_);
    engines_.back()->share_cache(&cache_);
  }
  floor_ = engines_[0]->root_floor();
}

// On two-valued data short runs of splits a task, taken in enumeration
// order: once a split reaches what no later one can beat, the workers have
// run at most a short run each past it. A run, not a single split: a task
// bounds each split's sides by the last split's, which on the next
// predictor (often the next threshold of the same measurement) are close.
int RootPool::task_count(std::ptrdiff_t splits) const {
  const std::ptrdiff_t few = kTasksPerThread * static_cast<std::ptrdiff_t>(engines_.size());
  const std::ptrdiff_t most = c_.two_valued ? std::max(few, splits / kMostSplitsPerTask) : few;
  return static_cast<int>(std::max<std::ptrdiff_t>(1, std::min(splits, most)));
}

std::ptrdiff_t RootPool::position(const Outcome& o) const {
  for (std::size_t s = 0; s < splits_.size(); ++s)
    if (splits_[s].predictor == o.predictor && splits_[s].value == o.split) return static_cast<std::ptrdiff_t>(s);
  return -1;
}

Outcome RootPool::solve(int levels, double bound, const Outcome& shallower, std::ptrdiff_t first, std::ptrdiff_t last,
                        int* winner, double seed) {
  const std::ptrdiff_t count = std::max<std::ptrdiff_t>(last - first, 0);
  const int tasks = task_count(count);
  const std::ptrdiff_t seed_at = position(shallower);
  if (seed_at < 0) seed = kNoBound;
  else if (seed < kNoBound) seed = early_risk(levels, bound, shallower, seed_at, seed);
  if (stop_.load()) {
    *winner = -1;
    return shallower;
  }
  std::vector<RootRange> ranges(tasks);
  ReachedRisks reached(tasks, seed_at, seed, floor_);
  std::vector<TaskBound> bounds;
  bounds.reserve(tasks);
  for (int t = 0; t < tasks; ++t) {
    bounds.emplace_back(reached, t, first + count * t / tasks);
    ranges[t].first = first + count * t / tasks;
    ranges[t].last = first + count * (t + 1) / tasks;
    ranges[t].shallower = shallower;
    ranges[t].bound = &bounds[t];
    // A seed at the floor leaves nothing for the splits after it to beat.
    if (!(seed > floor_) && ranges[t].first > seed_at) reached.end_from(t);
  }
  TaskRun run;
  run_tasks(levels, bound, ranges, reached, true, &run);

  Outcome best = shallower;
  *winner = -1;
  bool any = false;
  for (int t = 0; t < tasks; ++t) {
    if (run.by[t] < 0 || run.ended[t]) continue;
    if (!any || better(run.outcomes[t], best)) {
      best = run.outcomes[t];
      *winner = best.predictor >= 0 ? run.by[t] : -1;
    }
    any = true;
  }
  return best;
}

// The split of the tree one level down, searched within `levels` alone on
// the pool before any other task, its children's loops shared: its risk
// bounds every task from its first split on, as the serial search's early
// split bounds its loop. `seed`, a risk that split is known to reach,
// bounds it; the answer is no more than `seed`.
double RootPool::early_risk(int levels, double bound, const Outcome& shallower, std::ptrdiff_t at,
                            double seed) {
  ReachedRisks reached(1, -1, kNoBound, floor_);
  TaskBound own(reached, 0, at);
  std::vector<RootRange> ranges(1);
  ranges[0].first = at;
  ranges[0].last = at + 1;
  ranges[0].shallower = shallower;
  ranges[0].bound = &own;
  TaskRun run;
  run_tasks(levels, std::min(bound, std::nextafter(seed, kNoBound)), ranges, reached, false, &run);
  const Outcome& o = run.outcomes[0];
  if (stop_.load() || run.by[0] < 0 || o.kind != Outcome::exact || o.predictor != shallower.predictor) return seed;
  return std::min(seed, o.value);
}

void RootPool::run_tasks(int levels, double bound, const std::vector<RootRange>& ranges, ReachedRisks& reached,
                         bool report, TaskRun* out) {
  const int tasks = static_cast<int>(ranges.size());
  std::vector<Outcome>& outcomes = out->outcomes;
  std::vector<int>& by = out->by;        // the engine that ran each task
  std::vector<char>& ended = out->ended;  // a task ended early: its outcome does not count
  outcomes.assign(tasks, Outcome{});
  by.assign(tasks, -1);
  ended.assign(tasks, 0);
  HelpBoard board(tasks, static_cast<int>(engines_.size()));
  std::mutex lock;
  std::condition_variable changed;
  int finished = 0;
  std::exception_ptr error;

  // Each worker takes a piece of the earliest task's shared node if one is
  // free, else the next task: the work that decides the answer goes first.
  auto work = [&](int w) {
    DepthEngine& engine = *engines_[w];
    try {
      for (;;) {
        const HelpBoard::Work job = board.next([&] { return stop_.load(); });
        if (job.job) {
          struct GiveBack {
            HelpBoard& board;
            NodeJob* job;
            ~GiveBack() { board.give_back(job); }
          } give_back{board, job.job};
          engine.share_nodes(&board, job.job->task);
          engine.help(*job.job, job.piece);
          engine.share_nodes(nullptr, 0);
          continue;
        }
        const int t = job.task;
        if (t < 0) break;
        if (!reached.is_ended(t)) {
          engine.watch_task(reached.ended(t));
          engine.share_nodes(&board, t);
          outcomes[t] = engine.solve_root(levels, bound, &ranges[t]);
          engine.share_nodes(nullptr, 0);
        }
        {
          std::lock_guard<std::mutex> hold(lock);
          ended[t] = reached.is_ended(t);
          by[t] = w;
          ++finished;
          changed.notify_one();
        }
        board.task_finished();
      }
    } catch (...) {
      engine.share_nodes(nullptr, 0);
      std::lock_guard<std::mutex> hold(lock);
      if (!error) error = std::current_exception();
      stop_.store(true);
    }
    board.wake_all();
    std::lock_guard<std::mutex> hold(lock);
    changed.notify_one();
  };

  std::vector<std::thread> workers;
  const int wanted = static_cast<int>(engines_.size());
  try {
    for (int w = 0; w < wanted; ++w) workers.emplace_back(work, w);
  } catch (const std::system_error&) {
    // Fewer threads than asked do the same work.
  }
  if (workers.empty()) throw std::bad_alloc();

  // The calling thread reports progress in enumeration order and passes an
  // interruption on to the workers.
  int reported = report ? 0 : tasks;
  {
    std::unique_lock<std::mutex> hold(lock);
    while (finished < tasks && !stop_.load()) {
      changed.wait_for(hold, std::chrono::milliseconds(1));
      for (; reported < tasks && by[reported] >= 0; ++reported) {
        if (ended[reported] || ranges[reported].first >= ranges[reported].last) continue;
        int predictor = splits_[ranges[reported].first].predictor + 1;
        int value = splits_[ranges[reported].first].value;
        hold.unlock();
        outputprogress(&predictor, &value);
        hold.lock();
      }
      hold.unlock();
      if (isinterrupted() != 0) {
        stop_.store(true);
        board.wake_all();
      }
      hold.lock();
    }
  }
  for (std::thread& t : workers) t.join();
  // The tasks' flags end with this call; an engine searched again later
  // (a deepened tree for the next root) must not read them.
  for (auto& e : engines_) e->watch_task(nullptr);
  if (error) std::rethrow_exception(error);
}

ParallelDepth::ParallelDepth(const Context& c, std::size_t cache_budget, const Parallelism& how)
    : c_(c), main_(c, cache_budget), pool_(c, cache_budget, how.threads) {
  splits_ = static_cast<std::ptrdiff_t>(root_splits(c).size());
  first_ = 0;
  last_ = splits_;
  if (how.chunks > 0) {
    first_ = splits_ * how.chunk / how.chunks;
    last_ = splits_ * (how.chunk + 1) / how.chunks;
  }
  known_.resize(c.maxlevel + 2);
  reached_before_ = how.reached_before;
}

// The whole root as the serial search finds it, with the root's own cache
// rule: an exact outcome always serves, a lower bound under a bound it meets.
Outcome ParallelDepth::whole_root(int levels, double bound, int* winner) {
  *winner = -1;
  if (levels < kLeastSharedLevels) return main_.solve_root(levels, bound, nullptr);
  Known& k = known_[levels];
  if (k.set && (k.outcome.kind == Outcome::exact || !(k.outcome.value < bound))) {
    *winner = k.winner;
    return k.outcome;
  }
  int below = -1;
  const Outcome shallower = whole_root(levels - 1, bound, &below);
  if (stopped()) {
    *winner = below;
    return shallower;
  }
  const Outcome o = pool_.solve(levels, bound, shallower, 0, splits_, winner, seed(levels, shallower, below));
  if (!stopped()) k = Known{true, o, *winner};
  return o;
}

// The chunk's root: only its splits, the whole root one level down.
Outcome ParallelDepth::chunk_root(int levels, double bound, int* winner) {
  if (levels < kLeastSharedLevels || (first_ == 0 && last_ == splits_)) return whole_root(levels, bound, winner);
  int below = -1;
  const Outcome shallower = whole_root(levels - 1, bound, &below);
  if (stopped()) {
    *winner = below;
    return shallower;
  }
  if (levels == c_.maxlevel && reached_before_ < bound) bound = reached_before_;
  return pool_.solve(levels, bound, shallower, first_, last_, winner, seed(levels, shallower, below));
}

// One level less, each leaf split once more: a risk the root's split of
// that tree reaches within `levels`, a bound for the tasks from the start.
double ParallelDepth::seed(int levels, const Outcome& shallower, int engine_of) {
  if (shallower.kind != Outcome::exact || shallower.predictor < 0) return kNoBound;
  const double value = engine(engine_of).deepened(levels, shallower);
  return stopped() ? kNoBound : value;
}

double ParallelDepth::risk() {
  int winner = -1;
  return chunk_root(c_.maxlevel, kNoBound, &winner).value;
}

double ParallelDepth::tree(double* record) {
  int winner = -1;
  const Outcome root = chunk_root(c_.maxlevel, kNoBound, &winner);
  engine(winner).write_root(record, root);
  return root.value;
}

void ParallelDepth::all(double* risks, double* trees) {
  const int limits = c_.maxlevel + 1;
  std::vector<Outcome> roots(limits);
  std::vector<int> winners(limits, -1);
  roots[0] = chunk_root(0, kNoBound, &winners[0]);
  risks[0] = roots[0].value;
  for (int d = 1; d < limits; ++d) {
    Outcome o = stopped() ? Outcome{} : chunk_root(d, risks[d - 1], &winners[d]);
    if (o.kind == Outcome::exact && !(o.value < risks[d - 1])) o.kind = Outcome::lower;
    roots[d] = o;
    risks[d] = o.kind == Outcome::exact ? o.value : risks[d - 1];
  }
  if (!trees) return;
  for (int k = 1; k <= limits; ++k) {
    // The engine that found the root split this limit's record shows.
    int at = k;
    while (at > 1 && !(roots[at - 1].kind == Outcome::exact && roots[at - 1].predictor >= 0)) --at;
    engine(winners[at - 1]).write_limit_tree(k, trees, roots);
  }
}

}  // namespace counter_free
}  // namespace dulmet
