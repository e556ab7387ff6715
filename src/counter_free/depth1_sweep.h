// The best split of a node whose children are leaves, for the count
// measures: predictors ascending, thresholds ascending, the first strictly
// best split kept, class counts moved from the right child to the left in
// value order. One sweep object follows one node; objects of other nodes
// in the same value order are passed over by the caller. An unordered
// predictor's objects are counted by category, and its subsets walked
// once the predictor is finished.
#pragma once
#include <algorithm>
#include <cmath>
#include <vector>

#include "counter_free/context.h"
#include "counter_free/leaf_risk.h"
#include "counter_free/poll.h"
#include "counter_free/set_cache.h"
#include "counter_free/subset_walk.h"

namespace dulmet {
namespace counter_free {

class Depth1Sweep {
 public:
  Depth1Sweep(const Context& c, LeafRisk& risk)
      : c_(c), risk_(risk), run_(c.width), rest_(c.width), walk_(c) {}

  // Starts the node of `count` objects with class counts `total`. False when
  // the node stays a leaf (its outcome is then final).
  bool begin(int count, const int* total) {
    n_ = count;
    total_ = total;
    best_ = {};
    best_.kind = Outcome::exact;
    open_ = false;
    if (penalised(c_.minnodesize, count)) {
      best_.value = kPenaltyRisk;
      return false;
    }
    best_.value = risk_.of(total, count);
    if (too_few_to_split(c_.minnodesize, count) || risk_.very_homogeneous(best_.value, count)) return false;
    // Nothing beats a leaf of risk zero.
    open_ = !(best_.value <= risk_.least(1));
    return open_;
  }

  void start_predictor(int q) {
    q_ = q;
    seen_ = 0;
    budget_ = -1.0;
    top_ = c_.any_categorical ? c_.categories[q] : 0;
    if (top_ > 0) categories_.reset(c_.width);
    else std::fill(run_.begin(), run_.end(), 0);
  }

  // The walks over subsets poll `poll`, which stops them.
  void watch(Poll* poll) { poll_ = poll; }

  // After the predictor's last object: an unordered predictor's subsets,
  // each child a leaf, so one label per side bounds them.
  void finish_predictor() {
    if (top_ == 0 || !open_) return;
    walk_.prepare(categories_, 1, true);
    walk_.run(
        [&](std::uint32_t index, int nl, const int* left) {
          if (poll_ && poll_->tick()) return false;
          offer(q_, static_cast<int>(index), left, nl);
          return open_;
        },
        [&] { return best_.value; });
  }

  // The node's next object in predictor q's value order. Moving one object
  // across lowers a split's risk by at most its weight, so thresholds that
  // the last one's risk and the weight moved since rule out are passed over.
  void add(int o, int v) {
    if (top_ > 0) {
      categories_.add(category_slot(v, top_), c_.row(o), c_.ndep);
      return;
    }
    if (seen_ > 0 && v != last_ && open_ && !(c_.similarity && budget_ >= margin_)) evaluate();
    const int* r = c_.row(o);
    for (int k = 0; k < c_.ndep; ++k) ++run_[r[k]];
    ++seen_;
    last_ = v;
    budget_ -= c_.move_weight[o];
  }

  // A split of the node given by its left child's class counts.
  void offer(int q, int split, const int* leftcounts, int nl) {
    for (int t = 0; t < c_.width; ++t) rest_[t] = total_[t] - leftcounts[t];
    consider(q, split, risk_.leaf(leftcounts, nl) + risk_.leaf(rest_.data(), n_ - nl));
  }

  bool open() const { return open_; }
  const Outcome& outcome() const { return best_; }

 private:
  void evaluate() {
    offer(q_, last_, run_.data(), seen_);
    budget_ = last_sum_ - best_.value;
    margin_ = c_.measure == 1 ? 0.0 : 1e-8 * std::fabs(last_sum_) + 1e-300;
  }

  void consider(int q, int split, double sum) {
    last_sum_ = sum;
    if (best_.value > sum) {
      best_.value = sum;
      best_.predictor = q;
      best_.split = split;
      // Risks are not negative: no split beats one of risk zero strictly.
      if (!(sum > risk_.least(2))) open_ = false;
    }
  }

  const Context& c_;
  LeafRisk& risk_;
  std::vector<int> run_, rest_;
  const int* total_ = nullptr;
  int n_ = 0, q_ = 0, seen_ = 0, last_ = 0, top_ = 0;
  CategoryCounts categories_;
  SubsetWalk walk_;
  Poll* poll_ = nullptr;
  double budget_ = -1.0, margin_ = 0.0, last_sum_ = 0.0;
  bool open_ = false;
  Outcome best_;
};

}  // namespace counter_free
}  // namespace dulmet
