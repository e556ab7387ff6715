// The valid splits of a node whose children are leaves, in enumeration
// order, with both children's leaf risks, computed without building the
// children. Classification sweeps value-ordered class counts once per
// predictor; regression makes one pass per present split value and sums
// each child in list order, so every risk has the bits the children's own
// evaluation would give.
#pragma once
#include <algorithm>
#include <cstdint>

#include "counter_mode/regression_sweep.h"
#include "counter_mode/search_context.h"
#include "measures/measures.h"
#include "search/abort.h"
#include "search/scratch.h"
#include "search/seams.h"
#include "splits/splits.h"

namespace dulmet {

struct LeafPair {
  int predictor, split, nl, nr;
  double left, right;  // leaf risks, the penalty included
};

class LeafParentScan {
 public:
  // With categorical_as_ordered, category codes are thresholds like any
  // ordered value, and minm, maxm must then hold the node's value range of
  // every predictor.
  LeafParentScan(const SearchContext& context, const Accelerations& a, Frame& frame, int n,
                 const int* list, const int* minm, const int* maxm,
                 bool categorical_as_ordered = false)
      : ctx_(context), tables_(a.count_tables), sweeps_(a.subset_sweeps), frame_(frame), n_(n),
        list_(list), minm_(minm), maxm_(maxm), as_ordered_(categorical_as_ordered),
        measure_(context.measure), ndep_(context.ndep),
        minnodesize_(context.limits.minnodesize) {
    classes_ = (measure_ == 1 || measure_ == 3) ? context.classes : 0;
    misclassification_ = measure_ == 1;
    width_ = classes_ * ndep_;
    if (width_ > 0) {
      total_ = frame.take<int>(width_);
      left_ = frame.take<int>(width_);
      right_ = frame.take<int>(width_);
      count_node(total_);
    }
    if (measure_ == 3) {
      p_ = frame.take<double>(2 * static_cast<std::size_t>(classes_));
      r_ = p_ + classes_;
    }
    if (measure_ == 0) sums_ = frame.take<double>(4 * static_cast<std::size_t>(ndep_));
  }

  // Calls visit(const LeafPair&) for each valid split in order. Each split
  // ticks the abort check: one node here can hold millions of them.
  template <class Visit>
  void for_each(Visit&& each) {
    auto visit = [&each](const LeafPair& pair) {
      abort_tick();
      each(pair);
    };
    for (int i = 1; i <= ctx_.npred; ++i) {
      if (ctx_.categorical(i) && !as_ordered_)
        scan_categorical(i, visit);
      else if (width_ > 0 && table_fits(i))
        scan_ordered_table(i, visit);
      else
        scan_ordered_passes(i, visit);
    }
  }

 private:
  // A table of counts by value is worth it for a value range of a few
  // per object, and small enough to sit in the cache.
  bool table_fits(int i) const {
    if (tables_ != KernelPath::by_size) return tables_ == KernelPath::always;
    const std::int64_t range = static_cast<std::int64_t>(maxm_[i - 1]) - minm_[i - 1] + 1;
    return range * (width_ + 1) <= (std::int64_t{1} << 22) && range <= 4 * std::int64_t{n_} + 64;
  }

  // One object's classes, one per response column, added to a count row.
  void add_classes(int* row, int o) const {
    const int columns = ndep_, classes = classes_;
    const int* codes = ctx_.yi + (o - 1);
    const std::ptrdiff_t stride = ctx_.nobs;
    for (int k = 0; k < columns; ++k) ++row[k * classes + codes[k * stride] - 1];
  }

  // Class counts of the whole node.
  void count_node(int* table) const {
    const int n = n_;
    std::fill(table, table + width_, 0);
    for (int t = 0; t < n; ++t) add_classes(table, list_[t]);
  }

  // Class counts by row of a column's values, from `lowest`.
  void count_rows(ByObject<int> column, int lowest, int* table, int* rowcount) const {
    const int n = n_;
    const std::int64_t width = width_;
    for (int t = 0; t < n; ++t) {
      const int o = list_[t];
      const int v = column[o] - lowest;
      ++rowcount[v];
      add_classes(table + v * width, o);
    }
  }

  double class_risk(const int* counts, int count) const {
    if (count < minnodesize_) return kPenaltyRisk;
    if (measure_ == 1) {
      unsigned wrong = 0;
      for (int k = 0; k < ndep_; ++k) {
        const int* c = counts + k * classes_;
        wrong += static_cast<unsigned>(count - *std::max_element(c, c + classes_));
      }
      return static_cast<double>(static_cast<int>(wrong));
    }
    double e = 0.0;
    for (int k = 0; k < ndep_; ++k) {
      const int o = k * classes_;
      e += expected_risk_of_counts(classes_, counts + o, ctx_.prior + o,
                                   ctx_.lossm + static_cast<std::int64_t>(k) * classes_ * classes_,
                                   ctx_.classfreqy + o, p_, r_);
    }
    return e;
  }

  template <class Visit>
  void emit(int i, int j, int nleft, Visit& visit) {
    const int nright = n_ - nleft;
    if (misclassification_) return emit_misclassified(i, j, nleft, nright, visit);
    for (int t = 0; t < width_; ++t) right_[t] = total_[t] - left_[t];
    visit(LeafPair{i, j, nleft, nright, class_risk(left_, nleft), class_risk(right_, nright)});
  }

  // Both children's misclassified counts in one pass over the left counts;
  // the integers are those of class_risk.
  template <class Visit>
  void emit_misclassified(int i, int j, int nleft, int nright, Visit& visit) {
    unsigned wrong_left = 0, wrong_right = 0;
    const int columns = ndep_, least_size = minnodesize_;
    for (int k = 0; k < columns; ++k) {
      const int* l = left_ + k * classes_;
      const int* all = total_ + k * classes_;
      int most_left = 0, most_right = 0;
      for (int c = 0; c < classes_; ++c) {
        most_left = std::max(most_left, l[c]);
        most_right = std::max(most_right, all[c] - l[c]);
      }
      wrong_left += static_cast<unsigned>(nleft - most_left);
      wrong_right += static_cast<unsigned>(nright - most_right);
    }
    const double left =
        nleft < least_size ? kPenaltyRisk : static_cast<double>(static_cast<int>(wrong_left));
    const double right =
        nright < least_size ? kPenaltyRisk : static_cast<double>(static_cast<int>(wrong_right));
    visit(LeafPair{i, j, nleft, nright, left, right});
  }

  template <class Visit>
  void scan_ordered_table(int i, Visit& visit) {
    const int lo = minm_[i - 1], hi = maxm_[i - 1];
    if (lo >= hi) return;
    Frame rows(frame_.arena());
    const std::int64_t range = static_cast<std::int64_t>(hi) - lo + 1;
    int* table = rows.take<int>(range * width_);
    int* rowcount = rows.take<int>(range);
    std::fill(table, table + range * width_, 0);
    std::fill(rowcount, rowcount + range, 0);
    count_rows(ctx_.predictor(i), lo, table, rowcount);
    std::fill(left_, left_ + width_, 0);
    int nl = 0;
    for (std::int64_t v = 0; v + 1 < range; ++v) {
      if (rowcount[v] == 0) continue;  // no object sits at this index
      const int* row = table + v * width_;
      for (int t = 0; t < width_; ++t) left_[t] += row[t];
      nl += rowcount[v];
      emit(i, lo + static_cast<int>(v), nl, visit);
    }
  }

  // One pass per candidate index: children summed in list order.
  template <class Goes, class Visit>
  void scan_one_pass(int i, int j, Goes&& goes_left, bool need_hit, Visit& visit) {
    abort_tick();
    const ByObject<int> column = ctx_.predictor(i);
    const int n = n_, columns = ndep_;
    int nleft = 0;
    bool hit = !need_hit;
    if (measure_ == 0) {
      const std::ptrdiff_t stride = ctx_.nobs;
      std::fill(sums_, sums_ + 4 * columns, 0.0);
      for (int t = 0; t < n; ++t) {
        const int o = list_[t];
        const int v = column[o];
        const bool left = goes_left(v);
        hit |= (v == j);
        nleft += left;
        double* s = sums_ + (left ? 0 : 2 * columns);
        const double* y = ctx_.yr + (o - 1);
        for (int k = 0; k < columns; ++k) {
          const double yk = y[k * stride];
          s[2 * k] += yk;
          s[2 * k + 1] += yk * yk;
        }
      }
      const int nright = n - nleft;
      if (!hit || nleft == 0 || nright == 0) return;
      visit(LeafPair{i, j, nleft, nright, sse_of(sums_, nleft),
                     sse_of(sums_ + 2 * columns, nright)});
      return;
    }
    if (width_ == 0) {
      for (int t = 0; t < n; ++t) {
        const int v = column[list_[t]];
        hit |= (v == j);
        nleft += goes_left(v);
      }
      const int nright = n - nleft;
      if (!hit || nleft == 0 || nright == 0) return;
      visit(LeafPair{i, j, nleft, nright, nleft < minnodesize_ ? kPenaltyRisk : 0.0,
                     nright < minnodesize_ ? kPenaltyRisk : 0.0});
      return;
    }
    std::fill(left_, left_ + width_, 0);
    for (int t = 0; t < n; ++t) {
      const int o = list_[t];
      const int v = column[o];
      if (!goes_left(v)) continue;
      hit |= (v == j);
      ++nleft;
      add_classes(left_, o);
    }
    if (!hit || nleft == 0 || nleft == n) return;
    emit(i, j, nleft, visit);
  }

  double sse_of(const double* s, int count) const {
    if (count < minnodesize_) return kPenaltyRisk;
    double a = 0.0;
    for (int k = 0; k < ndep_; ++k) a = (a + s[2 * k + 1]) - (s[2 * k] * s[2 * k]) / count;
    return a;
  }

  // Only indices at which an object sits can split, so visit the node's
  // distinct values below the largest, ascending.
  template <class Visit>
  void scan_ordered_passes(int i, Visit& visit) {
    if (width_ > 0) return sweep_class_counts(i, visit);
    const int hi = maxm_[i - 1];
    const ByObject<int> column = ctx_.predictor(i);
    Frame values_frame(frame_.arena());
    int* values = values_frame.take<int>(n_);
    for (int t = 0; t < n_; ++t) values[t] = column[list_[t]];
    std::sort(values, values + n_);
    if (sweeps_regression()) return sweep_thresholds(i, values, visit);
    const int distinct = static_cast<int>(std::unique(values, values + n_) - values);
    for (int d = 0; d < distinct && values[d] < hi; ++d) {
      const int j = values[d];
      scan_one_pass(i, j, [j](int v) { return v <= j; }, false, visit);
    }
  }

  // Class counts are sums of ones, so the node's objects may be taken in
  // value order: one sort and one sweep serve every threshold, whatever
  // the predictor's code range.
  template <class Visit>
  void sweep_class_counts(int i, Visit& visit) {
    const int hi = maxm_[i - 1];
    const ByObject<int> column = ctx_.predictor(i);
    Frame f(frame_.arena());
    // Value in the high half (offset to sort as unsigned), list position in the low.
    std::uint64_t* keys = f.take<std::uint64_t>(n_);
    for (int t = 0; t < n_; ++t)
      keys[t] = (std::uint64_t{static_cast<std::uint32_t>(column[list_[t]]) ^ 0x80000000u} << 32) |
                static_cast<std::uint32_t>(t);
    std::sort(keys, keys + n_);
    std::fill(left_, left_ + width_, 0);
    for (int t = 0; t < n_; ++t) {
      const int o = list_[static_cast<std::uint32_t>(keys[t])];
      add_classes(left_, o);
      const std::uint32_t code = static_cast<std::uint32_t>(keys[t] >> 32);
      if (t + 1 < n_ && static_cast<std::uint32_t>(keys[t + 1] >> 32) == code) continue;
      const int j = static_cast<int>(code ^ 0x80000000u);
      const int nl = t + 1;
      if (j >= hi || nl == n_) return;
      emit(i, j, nl, visit);
    }
  }

  bool sweeps_regression() const { return measure_ == 0 && ndep_ == 1; }

  // Every threshold of an ordered predictor in one sweep; `sorted` holds
  // the node's values ascending.
  template <class Visit>
  void sweep_thresholds(int i, const int* sorted, Visit& visit) {
    Frame f(frame_.arena());
    std::int64_t* keys = f.take<std::int64_t>(n_ + 2);
    int* below = f.take<int>(n_ + 2);  // objects at or under each threshold
    int count = 0;
    for (int t = 0; t < n_; ++t) {
      if (t + 1 < n_ && sorted[t + 1] == sorted[t]) continue;
      if (t + 1 == n_) break;  // the largest value leaves no right child
      keys[count] = sorted[t];
      below[count++] = t + 1;
    }
    if (count == 0) return;
    const int padded = count + (count & 1);
    keys[count] = keys[count - 1];
    RegressionSweep sweep(ctx_, f, padded);
    sweep.run(n_, list_, ctx_.predictor(i), keys, false);
    for (int k = 0; k < count; ++k) {
      const int nleft = below[k], nright = n_ - nleft;
      visit(LeafPair{i, static_cast<int>(keys[k]), nleft, nright, sweep.left(k, nleft),
                     sweep.right(k, nright)});
    }
  }

  // Every subset of a categorical predictor in one sweep, when there are
  // few enough of them to hold their sums.
  template <class Visit>
  bool sweep_subsets(int i, Visit& visit) {
    const int first = minm_[i - 1], limit = maxm_[i - 1];
    if (limit <= first) return true;
    const std::int64_t count = static_cast<std::int64_t>(limit) - first;
    if (sweeps_ == KernelPath::never || (sweeps_ == KernelPath::by_size && count > 4096))
      return false;
    Frame f(frame_.arena());
    int incategory[33] = {0};
    const ByObject<int> column = ctx_.predictor(i);
    for (int t = 0; t < n_; ++t) {
      const int c = column[list_[t]];
      ++incategory[(c >= 1 && c <= 32) ? c : 0];
    }
    const int padded = static_cast<int>(count + (count & 1));
    std::int64_t* keys = f.take<std::int64_t>(padded);
    for (int k = 0; k < padded; ++k) keys[k] = first + (k < count ? k : count - 1);
    RegressionSweep sweep(ctx_, f, padded);
    sweep.run(n_, list_, column, keys, true);
    for (int k = 0; k < count; ++k) {
      int nl = 0;
      for (std::uint32_t bits = static_cast<std::uint32_t>(keys[k]); bits; bits &= bits - 1)
        nl += incategory[__builtin_ctz(bits) + 1];
      if (nl == 0 || nl == n_) continue;
      visit(LeafPair{i, static_cast<int>(keys[k]), nl, n_ - nl, sweep.left(k, nl),
                     sweep.right(k, n_ - nl)});
    }
    return true;
  }

  template <class Visit>
  void scan_categorical(int i, Visit& visit) {
    const int limit = maxm_[i - 1];
    if (sweeps_regression() && sweep_subsets(i, visit)) return;
    if (width_ == 0) {
      for (int j = minm_[i - 1]; j < limit; ++j)
        scan_one_pass(i, j, [j](int c) { return category_left(c, j); }, false, visit);
      return;
    }
    // Class counts by category; codes outside 1..32 always go right.
    Frame rows(frame_.arena());
    int* table = rows.take<int>(33 * static_cast<std::size_t>(width_));
    int* rowcount = rows.take<int>(33);
    std::fill(table, table + 33 * width_, 0);
    std::fill(rowcount, rowcount + 33, 0);
    const ByObject<int> column = ctx_.predictor(i);
    const int n = n_;
    for (int t = 0; t < n; ++t) {
      const int o = list_[t];
      const int c = column[o];
      const int row = (c >= 1 && c <= 32) ? c : 0;
      ++rowcount[row];
      add_classes(table + row * width_, o);
    }
    for (int j = minm_[i - 1]; j < limit; ++j) {
      abort_tick();  // most subsets of absent categories are skipped unvisited
      std::fill(left_, left_ + width_, 0);
      int nl = 0;
      for (std::uint32_t bits = static_cast<std::uint32_t>(j); bits; bits &= bits - 1) {
        const int c = __builtin_ctz(bits) + 1;
        if (rowcount[c] == 0) continue;
        nl += rowcount[c];
        const int* row = table + c * width_;
        for (int t = 0; t < width_; ++t) left_[t] += row[t];
      }
      if (nl == 0 || nl == n_) continue;
      emit(i, j, nl, visit);
    }
  }

  const SearchContext& ctx_;
  const KernelPath tables_, sweeps_;
  Frame& frame_;
  int n_;
  const int* list_;
  const int* minm_;
  const int* maxm_;
  bool as_ordered_;
  int measure_, ndep_, minnodesize_;
  bool misclassification_ = false;
  int classes_ = 0, width_ = 0;
  int *total_ = nullptr, *left_ = nullptr, *right_ = nullptr;
  double *p_ = nullptr, *r_ = nullptr, *sums_ = nullptr;
};

}  // namespace dulmet
