#include "counter_free/squares_root_pool.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "hooks/callbacks.h"

namespace dulmet {
namespace counter_free {
namespace {
constexpr double kNone = std::numeric_limits<double>::infinity();
constexpr double kWorkerBytes = 1024.0 * 1024 * 1024;

// What one worker's engine may hold at most: a value order per predictor
// in each level's frame and, on two-valued data, three tables of pair sums.
double engine_bytes(const SquaresData& d) {
  const double frames = (d.maxlevel + 2.0) * d.n * (d.p + 1.0) * sizeof(int);
  const double pairs = d.two_valued && d.exact ? 3.0 * d.p * d.p * (1 + 2 * d.ndep) * sizeof(double) : 0.0;
  return frames + pairs;
}
// The number of thresholds of predictor i at the root.
int root_cuts(const SquaresData& d, int i) {
  const int* col = d.column(i);
  const int* s = d.sorted(i);
  int cuts = 0;
  for (int t = 1; t < d.n; ++t) cuts += col[s[t]] != col[s[t - 1]];
  return cuts;
}
}  // namespace

SquaresRootPool::SquaresRootPool(const SquaresData& d, SharedCache* cache, int threads) : d_(d) {
  // The workers' scratch stays within kWorkerBytes: fewer threads do the
  // same work.
  const double room = kWorkerBytes / std::max(1.0, engine_bytes(d));
  const int workers = std::max(1, std::min({threads, d.p, static_cast<int>(std::min(room, 256.0))}));
  for (int w = 0; w < workers; ++w) {
    engines_.push_back(std::make_unique<SquaresEngine>(d, 0));
    engines_.back()->share_cache(cache);
    engines_.back()->work_for(&stop_);
  }
}

SquaresRootPool::~SquaresRootPool() = default;

SquaresEngine::PredictorBest SquaresRootPool::solve(int levels, double limit,
                                                    const Outcome& shallower, double seed,
                                                    Poll& poll) {
  // Tasks in enumeration order: each predictor's thresholds cut into as
  // many contiguous pieces as spread two tasks per worker over them.
  struct Task {
    int predictor, lo, hi;
  };
  std::vector<Task> tasks;
  const int pieces = std::max(1, (2 * static_cast<int>(engines_.size()) + d_.p - 1) / d_.p);
  for (int i = 0; i < d_.p; ++i) {
    if (d_.copy(i)) continue;
    const int cuts = root_cuts(d_, i);
    const int k = std::max(1, std::min(pieces, cuts));
    for (int m = 0; m < k; ++m) tasks.push_back({i, cuts * m / k, cuts * (m + 1) / k});
  }
  const int p = static_cast<int>(tasks.size());
  std::mutex lock;
  std::condition_variable changed;
  std::vector<SquaresEngine::PredictorBest> results(p);
  std::vector<double> reached(p, kNone);  // a finished task's best risk
  std::vector<unsigned char> done(p, 0), whole(p, 0);
  int next = 0, finished = 0;
  std::exception_ptr error;
  stop_.store(false);
  reached_.store(kNone);
  // Set once nothing the task can find beats what an earlier one reached:
  // the floor, which no tree costs less than.
  std::unique_ptr<std::atomic<bool>[]> ended(new std::atomic<bool>[p]);
  for (int i = 0; i < p; ++i)
    ended[i].store(seed < kNone && !(seed > d_.floor) && tasks[i].predictor > shallower.predictor);
  auto end_after = [&](int i) {
    for (int j = i + 1; j < p; ++j) ended[j].store(true);
  };

  // Under the lock: task i must cost below every risk an earlier task has
  // reached (tasks start in order, so no later one has).
  auto bound_of = [&](int i) {
    double b = limit;
    if (seed < kNone)
      b = std::min(b, tasks[i].predictor <= shallower.predictor ? std::nextafter(seed, kNone) : seed);
    for (int e = 0; e < i; ++e) b = std::min(b, reached[e]);
    return b;
  };
  auto publish = [&](double value) {
    double now = reached_.load();
    while (value < now && !reached_.compare_exchange_weak(now, value)) {
    }
  };
  auto work = [&](int w) {
    SquaresEngine& engine = *engines_[w];
    for (;;) {
      int i = 0;
      double b = 0.0;
      {
        std::lock_guard<std::mutex> hold(lock);
        if (next >= p || stop_.load()) return;
        i = next++;
        b = bound_of(i);
      }
      SquaresEngine::PredictorBest r;
      bool failed = false;
      try {
        engine.watch_task(&ended[i]);
        if (!ended[i].load())
          r = engine.root_predictor(levels, tasks[i].predictor, tasks[i].lo, tasks[i].hi, b,
                                    &reached_);
      } catch (...) {
        std::lock_guard<std::mutex> hold(lock);
        if (!error) error = std::current_exception();
        stop_.store(true);
        failed = true;
      }
      {
        std::lock_guard<std::mutex> hold(lock);
        results[i] = r;
        done[i] = 1;
        whole[i] = !failed && !engine.stopped() && !ended[i].load();
        if (whole[i] && r.cut >= 0) {
          reached[i] = r.value;
          publish(r.value);
          if (!(r.value > d_.floor)) end_after(i);
        }
        ++finished;
      }
      changed.notify_one();
    }
  };

  std::vector<std::thread> workers;
  try {
    for (std::size_t w = 0; w < engines_.size(); ++w) workers.emplace_back(work, static_cast<int>(w));
  } catch (const std::system_error&) {
    // Fewer threads than asked do the same work.
  }
  if (workers.empty()) throw std::bad_alloc();

  // The calling thread reports progress in enumeration order and passes an
  // interruption on to the workers; a stop that unwinds it waits for them.
  try {
    int reported = 0;
    std::unique_lock<std::mutex> hold(lock);
    while (!(finished == next && (next >= p || stop_.load()))) {
      changed.wait_for(hold, std::chrono::milliseconds(1));
      for (; reported < p && done[reported]; ++reported) {
        const int i = tasks[reported].predictor;
        int predictor = i + 1, value = d_.column(i)[d_.sorted(i)[0]];
        hold.unlock();
        outputprogress(&predictor, &value);
        hold.lock();
      }
      hold.unlock();
      // The host's hook at most every millisecond, as the serial search asks it.
      for (int k = 0; k < 64 && !poll.stopped(); ++k) poll.tick();
      if (poll.stopped()) stop_.store(true);
      hold.lock();
    }
  } catch (...) {
    stop_.store(true);
    for (std::thread& t : workers) t.join();
    for (auto& e : engines_) e->watch_task(nullptr);
    throw;
  }
  for (std::thread& t : workers) t.join();
  // The tasks' flags end with this call.
  for (auto& e : engines_) e->watch_task(nullptr);
  if (error) std::rethrow_exception(error);

  SquaresEngine::PredictorBest best;
  for (int i = 0; i < p; ++i) {
    if (!done[i] || !whole[i] || results[i].cut < 0) continue;
    if (best.cut < 0 || results[i].value < best.value) best = results[i];
  }
  return best;
}

}  // namespace counter_free
}  // namespace dulmet
