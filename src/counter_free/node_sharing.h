// A node's split loop shared among the workers of a threaded search: its
// predictors cut into contiguous pieces, taken in order by the node's own
// worker and by workers that have nothing else to do. Each piece is bounded
// by the risks the others reached (reached_risks.h), and the node's worker
// combines the pieces in enumeration order, first strictly best, so the
// node's outcome does not depend on who ran which piece.
#pragma once
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <list>
#include <mutex>
#include <vector>

#include "counter_free/node_frame.h"
#include "counter_free/reached_risks.h"
#include "counter_free/set_cache.h"

namespace dulmet {
namespace counter_free {

class RootBound;

// What a child of a shared root reads to tighten its bound as other tasks
// of the root improve: the root split's limit, the other child's bound.
struct RootShare {
  RootBound* bound = nullptr;
  double limit = 0.0, other = 0.0;
};

// What one piece found: its best split (value: the piece's running best,
// starting from the node as a leaf) and the bound it answered to.
struct PieceResult {
  Outcome best;
  double outer = 0.0;
  bool done = false;
};

struct NodeJob {
  NodeJob(int pieces, double least) : reached(pieces, -1, ReachedRisks::kNone, least), results(pieces) {}

  // Set by the node's worker before the job is posted, read-only after.
  const NodeFrame* node = nullptr;
  int level = 0, levels = 0, task = 0;
  double h = 0.0, bound = 0.0, floor = 0.0;
  Outcome shallower;
  double cap = 0.0;  // the splits' cap from a known tree
  RootShare root;
  std::vector<int> first_predictor;  // piece k: predictors first_predictor[k]..[k + 1] - 1
  ReachedRisks reached;
  std::vector<PieceResult> results;  // each written by the piece's worker alone

  int pieces() const { return reached.pieces(); }

 private:
  friend class HelpBoard;
  int next_ = 0;     // the next piece to hand out
  int running_ = 0;  // pieces helpers hold
};

// The open jobs and the root's tasks of one threaded root search, handed out
// under one lock: a piece of the job of the earliest task first, else the
// next task.
class HelpBoard {
 public:
  HelpBoard(int tasks, int workers) : tasks_(tasks), workers_(workers) {}

  // How many pieces a node of `predictors` predictors is cut into: two a
  // worker, at least 16, at most one a predictor.
  int pieces_for(int predictors) const {
    return std::max(1, std::min(predictors, std::max(kLeastPieces, 2 * workers_)));
  }

  struct Work {
    NodeJob* job = nullptr;  // a piece of this job, or
    int piece = -1;
    int task = -1;           // this root task; neither: no work is left
  };
  // Blocks until there is work, or none can come: every task has finished
  // or `stopped` is set.
  template <class Stopped>
  Work next(const Stopped& stopped) {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      Work w;
      if (stopped()) return w;
      if (take_piece(&w)) return w;
      if (next_task_ < tasks_) {
        w.task = next_task_++;
        return w;
      }
      if (finished_ == tasks_) return w;
      idle_.fetch_add(1, std::memory_order_relaxed);
      wake_.wait(hold);
      idle_.fetch_sub(1, std::memory_order_relaxed);
    }
  }
  void task_finished();
  // Some worker waits for work.
  bool idle() const { return idle_.load(std::memory_order_relaxed) > 0; }
  // Wakes the idle workers to look at the stop flag.
  void wake_all();

  // The node's worker: post, take its own pieces, close and retire.
  void post(NodeJob* job);
  bool claim(NodeJob* job, int* piece);
  // No piece is handed out any more; waits until the helpers gave theirs back.
  void retire(NodeJob* job);
  void give_back(NodeJob* job);

 private:
  bool take_piece(Work* w);

  std::mutex lock_;
  std::condition_variable wake_, returned_;
  std::list<NodeJob*> jobs_;  // by task, earliest first
  static constexpr int kLeastPieces = 16;
  int tasks_, workers_, next_task_ = 0, finished_ = 0;
  std::atomic<int> idle_{0};
};

}  // namespace counter_free
}  // namespace dulmet
