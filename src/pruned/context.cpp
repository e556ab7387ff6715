#include "pruned/context.h"

#include <cstddef>
#include <algorithm>
#include <cmath>
#include <numeric>

#include "search/state.h"
#include "splits/splits.h"

namespace dulmet {
namespace pruned {
namespace {

bool weights_serve() {
  if (measure != 3) return true;
  for (int t = 0; t < ntotclass; ++t)
    if (!(prior[t] > 0.0) || !std::isfinite(prior[t])) return false;
  for (int t = 0; t < ntotlcells; ++t)
    if (!(lossm[t] >= 0.0) || !std::isfinite(lossm[t])) return false;
  return true;
}

// Node ranges never exceed the whole data's, so when these add up below
// 2^31 the candidate total of a node is zero exactly when every predictor
// is constant there.
bool ranges_serve() {
  std::int64_t total = 0;
  for (int i = 1; i <= npred; ++i) {
    if (categorical(i)) {
      // Its share of a node's candidate total is fixed: the subset count.
      if (ncatx[i - 1] < 1 || ncatx[i - 1] > kMostCategories) return false;
      total += categorical_index_limit(ncatx[i - 1]) - 1;
      continue;
    }
    const ByObject<int> col = mscol(i);
    int lo = col[1], hi = col[1];
    for (int o = 2; o <= nobs; ++o) lo = std::min(lo, col[o]), hi = std::max(hi, col[o]);
    total += static_cast<std::int64_t>(hi) - lo;
    if (total >= (std::int64_t{1} << 31)) return false;
  }
  return true;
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

bool any_categorical_predictor() {
  for (int i = 1; i <= npred; ++i)
    if (categorical(i)) return true;
  return false;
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
  c.similarity = c.minnodesize <= 1 && c.minh <= 0.0;
}
void fill_two_valued(Context& c) {
  c.low.assign(c.p, 0);
  c.high.assign(c.p, 0);
  c.two_valued = true;
  for (int q = 0; q < c.p && c.two_valued; ++q) {
    const int* col = c.column(q);
    c.low[q] = *std::min_element(col, col + c.n);
    c.high[q] = *std::max_element(col, col + c.n);
    for (int o = 0; o < c.n; ++o)
      if (col[o] != c.low[q] && col[o] != c.high[q]) c.two_valued = false;
  }
  if (!c.two_valued) return;
  c.flipped.assign(c.p, 0);
  for (int q = 0; q < c.p; ++q) {
    int highs = 0;
    for (int o = 0; o < c.n; ++o) highs += c.column(q)[o] == c.high[q];
    c.flipped[q] = 2 * highs > c.n;
  }
  c.rare_start.assign(c.n + 1, 0);
  c.rare_preds.clear();
  for (int o = 0; o < c.n; ++o) {
    for (int q = 0; q < c.p; ++q) {
      const int rare = c.flipped[q] ? c.low[q] : c.high[q];
      if (c.low[q] != c.high[q] && c.column(q)[o] == rare) c.rare_preds.push_back(q);
    }
    c.rare_start[o + 1] = static_cast<int>(c.rare_preds.size());
  }
}
}  // namespace

bool context_serves() {
  if (callback != 0 || (measure != 1 && measure != 3) || ndep < 1 || maxmaxyi < 1) return false;
  if (!weights_serve() || !ranges_serve()) return false;
  return !any_categorical_predictor() || penalty_dominates();
}

void build_context(Context& c) {
  c.n = nobs;
  c.p = npred;
  c.ndep = ndep;
  c.measure = measure;
  c.classes = maxmaxyi;
  c.width = c.classes * ndep;
  c.minnodesize = minnodesize;
  c.maxlevel = maxlevel;
  c.minh = minh;
  c.normrisk = normrisk;
  c.values.assign(mspace, mspace + static_cast<std::int64_t>(nobs) * npred);
  c.labels.resize(static_cast<std::size_t>(nobs) * ndep);
  for (int o = 0; o < nobs; ++o)
    for (int k = 0; k < ndep; ++k) c.labels[o * ndep + k] = yiv(o + 1, k + 1) - 1 + k * c.classes;
  if (measure == 3) {
    c.prior.assign(prior, prior + ntotclass);
    c.loss.assign(lossm, lossm + ntotlcells);
    c.classfreq.assign(classfreqy, classfreqy + ntotclass);
  }
  fill_move_weights(c);
  fill_categories(c);
  // Two-valued data are split without value orders; a subset split is not
  // a threshold, so data with unordered predictors always have them.
  fill_two_valued(c);
  if (c.any_categorical) c.two_valued = false;
  if (c.two_valued) return;
  c.order.resize(static_cast<std::size_t>(nobs) * npred);
  for (int q = 0; q < npred; ++q) {
    int* ord = c.order.data() + static_cast<std::int64_t>(q) * nobs;
    const int* col = c.column(q);
    std::iota(ord, ord + nobs, 0);
    std::stable_sort(ord, ord + nobs, [col](int a, int b) { return col[a] < col[b]; });
  }
}

}  // namespace pruned
}  // namespace dulmet
