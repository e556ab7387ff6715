/*
 * Finds the split that opens a node's best tree of three or four leaves, trying predictors in turn
 * and carrying the best risk so far into each new threshold search. A node is first loaded as one
 * value order per predictor plus its class totals. Each threshold evaluated then shifts objects
 * between the sides, and one pass over the orders feeds two sweeps, one per child. The side marks
 * and the left counts are shared state: they must describe the same cut whenever the children are
 * computed. The instance is reused from node to node, so its buffers are sized for the whole data.
 */
#include "counter_free/size_two_levels_sorted.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "counter_free/bound_math.h"
#include "counter_free/split_data.h"
#include "counter_free/threshold_search.h"
#include "hooks/callbacks.h"
#include "search/seams.h"
#include "search/state.h"

namespace dulmet {
namespace counter_free {

std::unique_ptr<SortedTwoLevels> SortedTwoLevels::for_request(Poll& poll) {
  if (!context_serves() || any_categorical_predictor() || nobs < 1 || npred < 1) return nullptr;
  return std::unique_ptr<SortedTwoLevels>(new SortedTwoLevels(poll));
}

// The comma expression fills c_ before risk_ and the sweeps are built from it, which relies on c_
// being declared first in the class.
SortedTwoLevels::SortedTwoLevels(Poll& poll)
    : risk_((build_context(c_), c_)), poll_(poll), left_sweep_(c_, risk_), right_sweep_(c_, risk_) {
  // Two-valued data come without value orders.
  if (c_.order.empty()) fill_value_orders(c_.values, c_.n, c_.p, c_.order);
  sorted_.resize(static_cast<std::size_t>(c_.p) * c_.n);
  on_left_.assign(c_.n, 0);
  in_node_.assign(c_.n, 0);
  total_.resize(c_.width);
  run_.resize(c_.width);
  rest_.resize(c_.width);
  cuts_.reserve(c_.n);
  moved_.reserve(c_.n);
  left_sweep_.watch(&poll);
  right_sweep_.watch(&poll);
}

void SortedTwoLevels::take_node(int n, const int* list) {
  // sorted() strides by n_, so this must be set before any order is read.
  n_ = n;
  // Large nodes pick their objects out of the whole orders; small ones
  // sort their own (ties in object order, as the whole orders have them).
  const bool pick = static_cast<std::size_t>(n) * 16 >= static_cast<std::size_t>(c_.n);
  // With 1000 objects, a node of 63 picks (63 * 16 = 1008) and one of 62 sorts (992).
  if (pick)
    for (int t = 0; t < n; ++t) in_node_[list[t] - 1] = 1;
  for (int q = 0; q < c_.p; ++q) {
    int* out = sorted_.data() + static_cast<std::size_t>(q) * n;
    if (pick) {
      const int* all = c_.sorted(q);
      int k = 0;
      // Every object is written but k advances only for the node's own, which avoids a branch.
      // After the last of them the write lands one past this predictor's n slots: in the next
      // predictor's run, filled later, or, for the last predictor, in room left because n is then
      // below c_.n.
      for (int t = 0; t < c_.n; ++t) {
        out[k] = all[t];
        k += in_node_[all[t]];
      }
      continue;
    }
    const int* col = c_.column(q);
    for (int t = 0; t < n; ++t) out[t] = list[t] - 1;
    std::sort(out, out + n, [col](int a, int b) { return col[a] < col[b] || (col[a] == col[b] && a < b); });
  }
  // Cleared by the same list, so the next node finds all marks at zero without a full reset.
  if (pick)
    for (int t = 0; t < n; ++t) in_node_[list[t] - 1] = 0;
  std::fill(total_.begin(), total_.end(), 0);
  for (int t = 0; t < n; ++t) {
    const int* row = c_.row(list[t] - 1);
    for (int k = 0; k < c_.ndep; ++k) ++total_[row[k]];
  }
}

// Needs run_ and on_left_ to agree on the first nl objects. A subsequence of a sorted order is
// itself sorted, so each child receives its objects in value order without sorting.
void SortedTwoLevels::children(int nl) {
  for (int t = 0; t < c_.width; ++t) rest_[t] = total_[t] - run_[t];
  const int nr = n_ - nl;
  leaf_left_ = risk_.leaf(run_.data(), nl);
  leaf_right_ = risk_.leaf(rest_.data(), nr);
  const bool l = left_sweep_.begin(nl, run_.data());
  const bool r = right_sweep_.begin(nr, rest_.data());
  for (int q = 0; q < c_.p && (l || r) && (left_sweep_.open() || right_sweep_.open()); ++q) {
    left_sweep_.start_predictor(q);
    right_sweep_.start_predictor(q);
    const int* s = sorted(q);
    const int* col = c_.column(q);
    for (int t = 0; t < n_; ++t) {
      const int o = s[t];
      Depth1Sweep& side = on_left_[o] ? left_sweep_ : right_sweep_;
      if (side.open()) side.add(o, col[o]);
    }
    left_sweep_.finish_predictor();
    right_sweep_.finish_predictor();
  }
  best_left_ = left_sweep_.outcome().value;
  best_right_ = right_sweep_.outcome().value;
}

double SortedTwoLevels::split_risk(int budget, int nl, int& left_budget) const {
  if (budget >= 4) {
    left_budget = 2;
    return best_left_ + best_right_;
  }
  // The larger child first (the right one on equal counts), or the left
  // one; its two leaves come before its one, and a later division wins
  // only strictly.
  const bool left_first = order_ == DivisionOrder::left_two_first || nl > n_ - nl;
  const double two_first = left_first ? best_left_ + leaf_right_ : best_right_ + leaf_left_;
  const double one_first = left_first ? leaf_left_ + best_right_ : leaf_right_ + best_left_;
  // With 10 objects and nl = 6 the left child's two leaves are tried first; a strictly lower risk
  // the other way gives left_budget 1, a tie keeps 2. With nl = 5 the right child goes first, so a
  // tie gives left_budget 1.
  const bool second = one_first < two_first;
  left_budget = left_first == second ? 1 : 2;
  return second ? one_first : two_first;
}

double SortedTwoLevels::take_cuts(int q) {
  const int* s = sorted(q);
  const int* col = c_.column(q);
  cuts_.clear();
  moved_.clear();
  double weight = 0.0;
  // Values 1, 1, 2, 5 give cuts 2 and 3, with the weights of the first two and first three
  // objects. A constant predictor leaves cuts_ empty.
  for (int t = 1; t < n_; ++t) {
    weight += c_.move_weight[s[t - 1]];
    if (col[s[t]] != col[s[t - 1]]) {
      cuts_.push_back(t);
      moved_.push_back(weight);
    }
  }
  return weight + c_.move_weight[s[n_ - 1]];
}

void SortedTwoLevels::mark_left(int q, int cut) {
  const int* s = sorted(q);
  std::fill(run_.begin(), run_.end(), 0);
  for (int t = 0; t < n_; ++t) {
    on_left_[s[t]] = t < cut;
    if (t >= cut) continue;
    const int* row = c_.row(s[t]);
    for (int k = 0; k < c_.ndep; ++k) ++run_[row[k]];
  }
}

bool SortedTwoLevels::best_split(int n, const int* list, int budget, double limit, bool root,
                                 SortedSplit& out) {
  take_node(n, list);
  double best = limit;
  int best_predictor = -1, best_cut = 0;
  for (int i = 0; i < c_.p && !poll_.stopped(); ++i) {
    const int* s = sorted(i);
    const int* col = c_.column(i);
    const double all = take_cuts(i);
    if (cuts_.empty()) continue;
    mark_left(i, 0);
    int cursor = 0;
    // Moves only the objects between the old and new cut, so going from 10 to 13 touches three.
    // The search may jump either way, hence both loops.
    auto move_to = [&](int t) {
      for (; cursor < t; ++cursor) {
        const int* row = c_.row(s[cursor]);
        on_left_[s[cursor]] = 1;
        for (int k = 0; k < c_.ndep; ++k) ++run_[row[k]];
      }
      for (; cursor > t; --cursor) {
        const int* row = c_.row(s[cursor - 1]);
        on_left_[s[cursor - 1]] = 0;
        for (int k = 0; k < c_.ndep; ++k) --run_[row[k]];
      }
    };
    // Every evaluation is exact; each child's best leaf-parent risk bounds
    // it under either of its budgets.
    int evaluated = 0;
    auto eval = [&](int j, double, double, double) {
      const int t = cuts_[j];
      if (root) {
        // Thresholds go out of order: the share shown is that of those
        // evaluated, which never goes back.
        const int lowest = col[s[cuts_.front() - 1]];
        // Widened to 64 bits, as the difference of two ints, and its product with the count, can
        // overflow an int.
        const std::int64_t span = col[s[cuts_.back() - 1]] - static_cast<std::int64_t>(lowest);
        int pi = i + 1;
        int shown = lowest + static_cast<int>(span * evaluated++ / static_cast<std::int64_t>(cuts_.size()));
        outputprogress(&pi, &shown);
      }
      move_to(t);
      children(t);
      ThresholdValue v;
      int left_budget = 0;
      v.sum = split_risk(budget, t, left_budget);
      v.left = best_left_;
      v.right = best_right_;
      // Only the bounds are raised; the sum, already computed, keeps the true risk.
      if (excess_ != 0.0) {
        v.left += excess_;
        v.right += excess_;
        report_applied_faults(1);
      }
      v.exact = true;
      return v;
    };
    ThresholdSearch search(static_cast<int>(cuts_.size()), best, risk_rounding(c_.measure));
    search.set_moves(moved_.data(), all);
    const int j = search.run(c_.similarity, eval, [&] { return poll_.tick(); });
    // Strict, so on equal risks the earlier predictor stays, and a split that merely equals the
    // limit is not taken.
    if (j >= 0 && search.best_value() < best) {
      best = search.best_value();
      best_predictor = i;
      best_cut = cuts_[j];
    }
  }
  // A stop discards even a split already found, since later predictors were not fully searched.
  if (poll_.stopped() || best_predictor < 0) return false;
  // The winner once more, for its division.
  mark_left(best_predictor, best_cut);
  children(best_cut);
  out.predictor = best_predictor + 1;
  // The threshold is the value of the last object on the left: cut 2 of values 1, 1, 2, 5 gives 1.
  out.split = c_.column(best_predictor)[sorted(best_predictor)[best_cut - 1]];
  out.risk = split_risk(budget, best_cut, out.left_budget);
  // Budgets above 4 count as 4, giving 2 and 2; a budget of 3 gives 2 and 1 or 1 and 2.
  out.right_budget = std::min(budget, 4) - out.left_budget;
  return true;
}

}  // namespace counter_free
}  // namespace dulmet
