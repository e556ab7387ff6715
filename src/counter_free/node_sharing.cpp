/*
 * Hands out pieces of posted jobs under one lock and closes a job once its helpers are done. A job
 * is posted, its pieces are claimed by its own worker or taken by helpers, and retire then waits
 * until each helper has called give_back.
 */
#include "counter_free/node_sharing.h"

#include <algorithm>

namespace dulmet {
namespace counter_free {

void HelpBoard::task_finished() {
  std::lock_guard<std::mutex> hold(lock_);
  ++finished_;
  wake_.notify_all();
}

void HelpBoard::wake_all() {
  std::lock_guard<std::mutex> hold(lock_);
  wake_.notify_all();
}

void HelpBoard::post(NodeJob* job) {
  std::lock_guard<std::mutex> hold(lock_);
  // Jobs of equal task keep posting order: 2 goes after 1, 2 and before 3.
  auto at = std::find_if(jobs_.begin(), jobs_.end(), [&](const NodeJob* j) { return j->task > job->task; });
  jobs_.insert(at, job);
  wake_.notify_all();
}

bool HelpBoard::claim(NodeJob* job, int* piece) {
  std::lock_guard<std::mutex> hold(lock_);
  while (job->next_ < job->pieces() && job->reached.is_ended(job->next_)) ++job->next_;
  if (job->next_ >= job->pieces()) return false;
  *piece = job->next_++;
  return true;
}

// The caller holds the lock already; locking here would deadlock.
bool HelpBoard::take_piece(Work* w) {
  for (NodeJob* job : jobs_) {
    while (job->next_ < job->pieces() && job->reached.is_ended(job->next_)) ++job->next_;
    if (job->next_ >= job->pieces()) continue;
    w->job = job;
    w->piece = job->next_++;
    // Only helpers are counted; claim leaves the count alone, as retire waits for helpers.
    ++job->running_;
    return true;
  }
  return false;
}

void HelpBoard::give_back(NodeJob* job) {
  std::lock_guard<std::mutex> hold(lock_);
  --job->running_;
  returned_.notify_all();
}

void HelpBoard::retire(NodeJob* job) {
  std::unique_lock<std::mutex> hold(lock_);
  // Closed before waiting, since the wait releases the lock and helpers could take more.
  job->next_ = job->pieces();
  returned_.wait(hold, [&] { return job->running_ == 0; });
  jobs_.remove(job);
}

}  // namespace counter_free
}  // namespace dulmet
