#include "counter_free/context.h"

#include <cstddef>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>
#include <vector>

#include "counter_free/split_copies.h"
#include "search/seams.h"
#include "search/state.h"
#include "splits/splits.h"

namespace dulmet {
namespace counter_free {
std::int64_t value_span(int i) {
  const ByObject<int> col = mscol(i);
  int lo = col[1], hi = col[1];
  for (int o = 2; o <= nobs; ++o) lo = std::min(lo, col[o]), hi = std::max(hi, col[o]);
  return static_cast<std::int64_t>(hi) - lo;
}

// Node ranges never exceed the whole data's, so when these add up below
// 2^31 the candidate total of a node is zero exactly when every ordered
// predictor is constant there and no unordered one has two categories.
bool ranges_serve() {
  std::int64_t total = 0;
  for (int i = 1; i <= npred; ++i) {
    if (categorical(i)) {
      // Its share of a node's candidate total is fixed: the subset count.
      if (ncatx[i - 1] < 1 || ncatx[i - 1] > kMostCategories) return false;
      total += categorical_index_limit(ncatx[i - 1]) - 1;
      continue;
    }
    total += value_span(i);
    if (total >= (std::int64_t{1} << 31)) return false;
  }
  return true;
}

namespace {

bool weights_serve() {
  if (measure != 3) return true;
  for (int t = 0; t < ntotclass; ++t)
    if (!(prior[t] > 0.0) || !std::isfinite(prior[t])) return false;
  for (int t = 0; t < ntotlcells; ++t)
    if (!(lossm[t] >= 0.0) || !std::isfinite(lossm[t])) return false;
  return weights_in_range();
}

// The subset bounds leave out the penalty of a small leaf, which must then
// exceed every leaf risk the data can give.
bool penalty_dominates() {
  if (measure != 3) return true;
  double most = 0.0;
  for (int k = 0; k < ndep; ++k)
    for (int t = 0; t < maxmaxyi; ++t) {
      double worst = 0.0;
      for (int j = 0; j < maxmaxyi; ++j)
        worst = std::max(worst, lossm[static_cast<std::ptrdiff_t>(k) * maxmaxyi * maxmaxyi +
                                      static_cast<std::ptrdiff_t>(j) * maxmaxyi + t]);
      most += prior[k * maxmaxyi + t] * worst;
    }
  return most < 1e20;
}


void fill_categories(Context& c) {
  c.categories.assign(c.p, 0);
  c.alone.assign(c.p, 0);
  c.any_categorical = false;
  std::vector<unsigned char> varies(c.p, 0);
  int varying = 0;
  for (int q = 0; q < c.p; ++q) {
    if (categorical(q + 1)) c.categories[q] = ncatx[q], c.any_categorical = true;
    const int* col = c.column(q);
    for (int o = 1; o < c.n && !varies[q]; ++o) varies[q] = col[o] != col[0];
    varying += varies[q];
  }
  for (int q = 0; q < c.p; ++q) c.alone[q] = varying - varies[q] == 0;
}

void fill_move_weights(Context& c) {
  c.move_weight.assign(c.n, static_cast<double>(c.ndep));
  if (c.measure == 3) {
    // Removing one object of class t lowers every assignment's loss sum by
    // its own term, so a leaf's risk by at most the largest of them.
    const int K = c.classes;
    for (int o = 0; o < c.n; ++o) {
      double w = 0.0;
      for (int k = 0; k < c.ndep; ++k) {
        const int t = c.row(o)[k] - k * K;
        double most = 0.0;
        for (int j = 0; j < K; ++j)
          most = std::max(most, c.loss[static_cast<std::ptrdiff_t>(k) * K * K + static_cast<std::ptrdiff_t>(j) * K + t]);
        w += most * c.prior[k * K + t] / c.classfreq[k * K + t];
      }
      c.move_weight[o] = w;
    }
  }
  // The penalty and the homogeneity stop break the one-object argument.
  c.similarity = no_leaf_penalised(c.minnodesize) && c.minh <= 0.0;
}

// A column's two values and how many objects hold the high one; false when
// it holds a third value. Branch-free passes over the column, as this runs
// on every column of every call.
bool two_values(const int* col, int n, int* low, int* high, int* highs) {
  int lo = col[0], hi = col[0];
  for (int o = 1; o < n; ++o) {
    lo = std::min(lo, col[o]);
    hi = std::max(hi, col[o]);
  }
  int others = 0, at_high = 0;
  for (int o = 0; o < n; ++o) {
    others += (col[o] != lo) & (col[o] != hi);
    at_high += col[o] == hi;
  }
  *low = lo;
  *high = hi;
  *highs = at_high;
  return others == 0;
}

void fill_two_valued(Context& c) {
  c.low.assign(c.p, 0);
  c.high.assign(c.p, 0);
  c.flipped.assign(c.p, 0);
  c.two_valued = true;
  for (int q = 0; q < c.p; ++q) {
    int highs = 0;
    if (!two_values(c.column(q), c.n, &c.low[q], &c.high[q], &highs)) {
      c.two_valued = false;
      return;
    }
    c.flipped[q] = 2 * highs > c.n;
  }
}

// Each object's rare predictors in ascending order, column by column:
// first the counts, then the lists. Copies are left out: no split of
// theirs is tried, and their pairs would be most of the two-level counts.
void fill_rare_lists(Context& c) {
  c.rare_start.assign(c.n + 1, 0);
  for (int q = 0; q < c.p; ++q) {
    if (c.low[q] == c.high[q] || c.copy(q)) continue;
    const int* col = c.column(q);
    const int rare = c.flipped[q] ? c.low[q] : c.high[q];
    for (int o = 0; o < c.n; ++o) c.rare_start[o + 1] += col[o] == rare;
  }
  std::partial_sum(c.rare_start.begin(), c.rare_start.end(), c.rare_start.begin());
  c.rare_preds.resize(c.rare_start[c.n]);
  std::vector<int> next(c.rare_start.begin(), c.rare_start.end() - 1);
  for (int q = 0; q < c.p; ++q) {
    if (c.low[q] == c.high[q] || c.copy(q)) continue;
    const int* col = c.column(q);
    const int rare = c.flipped[q] ? c.low[q] : c.high[q];
    for (int o = 0; o < c.n; ++o)
      if (col[o] == rare) c.rare_preds[next[o]++] = q;
  }
}
}  // namespace

// A leaf's risk is s * min_j r_j: s sums f_c prior_c / N_c over its
// classes c, r_j sums (those terms / s) * loss_jc. Every nonzero value met
// on the way is no less than the least class weight, its share of the
// prior sum and the least positive loss multiplied in turn, and no more
// than a class's count times its prior, the prior sum, a loss or the sum
// of the move weights of all objects (which also bounds every tree's
// risk). Kept between the two, nothing overflows or loses precision to
// underflow, so the bounds' relative margins hold.
bool weights_in_range() {
  if (measure != 3) return true;
  constexpr double kSmallest = 0x1p-1000, kLargest = 0x1p1013;  // 2^10 below overflow
  const int K = maxmaxyi;
  double moved = 0.0;  // the move weights of all objects, as the engines add them
  for (int k = 0; k < ndep; ++k) {
    const double* p = prior + static_cast<std::ptrdiff_t>(k) * K;
    const int* N = classfreqy + static_cast<std::ptrdiff_t>(k) * K;
    const double* loss = lossm + static_cast<std::ptrdiff_t>(k) * K * K;
    double prior_sum = 0.0, least_weight = kLargest, least_loss = kLargest;
    for (int c = 0; c < K; ++c) {
      if (!(N[c] * p[c] <= kLargest)) return false;
      prior_sum += p[c];
      least_weight = std::min(least_weight, p[c] / N[c]);
      double most = 0.0;
      for (int j = 0; j < K; ++j) {
        const double l = loss[static_cast<std::ptrdiff_t>(j) * K + c];
        if (!(l <= kLargest)) return false;
        if (l > 0.0) least_loss = std::min(least_loss, l);
        most = std::max(most, l);
      }
      moved += N[c] * (most * p[c] / N[c]);
    }
    const double share = least_weight / prior_sum;
    if (!(prior_sum <= kLargest) || !(least_weight >= kSmallest) || !(share >= kSmallest) ||
        !(share * least_loss >= kSmallest) || !(least_weight * share * least_loss >= kSmallest))
      return false;
  }
  return moved <= kLargest;
}

bool any_categorical_predictor() {
  for (int i = 1; i <= npred; ++i)
    if (categorical(i)) return true;
  return false;
}

bool context_serves() {
  if (callback != 0 || (measure != 1 && measure != 3) || ndep < 1 || maxmaxyi < 1) return false;
  if (!weights_serve() || !ranges_serve()) return false;
  return !any_categorical_predictor() || penalty_dominates();
}

namespace {
// The measure, the labels and (expected risk) the priors and losses.
void take_labels(Context& c) {
  take_split_data(c);
  c.measure = measure;
  c.classes = maxmaxyi;
  c.width = c.classes * ndep;
  c.minh = minh;
  c.normrisk = normrisk;
  c.labels.resize(static_cast<std::size_t>(nobs) * ndep);
  for (int o = 0; o < nobs; ++o)
    for (int k = 0; k < ndep; ++k) c.labels[o * ndep + k] = yiv(o + 1, k + 1) - 1 + k * c.classes;
  if (measure == 3) {
    c.prior.assign(prior, prior + ntotclass);
    c.loss.assign(lossm, lossm + ntotlcells);
    c.classfreq.assign(classfreqy, classfreqy + ntotclass);
  }
}
}  // namespace

namespace {
// The planted fault that marks a predictor of splits of its own as a copy.
void plant_false_copy(Context& c) {
  if (!faults_to_plant().original_marked_copy) return;
  for (int q = 0; q < c.p; ++q) {
    if (c.categorical(q) || c.copy(q)) continue;
    const int* col = c.column(q);
    if (std::all_of(col, col + c.n, [&](int v) { return v == col[0]; })) continue;
    c.copies[q] = 1;
    c.any_copy = true;
    report_applied_faults(1);
    return;
  }
}
}  // namespace

std::vector<double> object_move_weights() {
  Context c;
  take_labels(c);
  fill_move_weights(c);
  return std::move(c.move_weight);
}

void build_context(Context& c) {
  take_labels(c);
  fill_move_weights(c);
  fill_categories(c);
  // Two-valued data are split without value orders; a subset split is not
  // a threshold, so data with unordered predictors always have them.
  fill_two_valued(c);
  if (c.any_categorical) c.two_valued = false;
  if (!c.two_valued) fill_value_orders(c.values, nobs, npred, c.order);
  mark_copies(c, c.categories);
  plant_false_copy(c);
  if (c.two_valued) fill_rare_lists(c);
}

}  // namespace counter_free
}  // namespace dulmet
