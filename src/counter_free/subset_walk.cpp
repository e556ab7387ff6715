#include "counter_free/subset_walk.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "search/seams.h"

namespace dulmet {
namespace counter_free {
namespace {
// Label sets beyond this many leave the walk unbounded: the bound would
// cost more than the subsets it rules out.
constexpr int kMostOptions = 64;
// The most cells of the bound's tables (8 MiB of doubles): many response
// columns leave the walk unbounded rather than cost memory by the level.
constexpr std::size_t kMostCells = std::size_t{1} << 20;

int subsets_of_size(int n, int k) {
  long long count = 1;
  for (int t = 0; t < k; ++t) {
    count = count * (n - t) / (t + 1);
    if (count > kMostOptions) return kMostOptions + 1;
  }
  return static_cast<int>(count);
}
}  // namespace

bool least_leaf_subset(const CategoryCounts& counts, int n, int classes, int bar, int* errors,
                       std::uint32_t* index) {
  int slots[kCategorySlots];
  int present = 0;
  for (int slot = kCategorySlots - 1; slot >= 1; --slot)
    if (counts.size(slot) > 0) slots[present++] = slot;
  const int* never = counts.of(0);  // right under every subset
  int least = bar;
  std::uint32_t first = 0;
  for (int a = 0; a < classes; ++a)
    for (int b = 0; b < classes; ++b) {
      if (a == b) continue;
      int wrong = counts.size(0) - never[b];
      for (int i = 0; i < present && wrong <= least; ++i) {
        const int* f = counts.of(slots[i]);
        wrong += counts.size(slots[i]) - std::max(f[a], f[b]);
      }
      if (wrong > least || (first == 0 && wrong == least)) continue;
      // The first index of the pair: ties right, unless the left side
      // would be empty; then the lowest tied category alone.
      std::uint32_t at = 0;
      int left = 0, lowest_tie = -1;
      for (int i = 0; i < present; ++i) {
        const int* f = counts.of(slots[i]);
        if (f[a] > f[b]) at |= std::uint32_t{1} << (slots[i] - 1), left += counts.size(slots[i]);
        else if (f[a] == f[b]) lowest_tie = slots[i];
      }
      if (at == 0 && lowest_tie > 0) {
        at = std::uint32_t{1} << (lowest_tie - 1);
        left = counts.size(lowest_tie);
      }
      if (at == 0 || left == n) continue;
      if (first == 0 || wrong < least || at < first) first = at;
      least = wrong;
    }
  if (first == 0) return false;
  *errors = least;
  *index = first;
  return true;
}

SubsetWalk::SubsetWalk(const Context& c) : c_(c) {
  excess_ = faults_to_plant().subset_bound_excess;
  // What an object of class t costs in a leaf labelled a: a misclassified
  // object one, an expected-risk object its share of the leaf's risk.
  const int K = c.classes;
  if (K > 63) return;  // no label sets are listed: the walk is unbounded
  weight_.assign(static_cast<std::size_t>(c.ndep) * K * K, 0.0);
  for (int k = 0; k < c.ndep; ++k)
    for (int a = 0; a < K; ++a)
      for (int t = 0; t < K; ++t) {
        double& w = weight_[(static_cast<std::size_t>(k) * K + a) * K + t];
        if (c.measure == 1) w = a == t ? 0.0 : 1.0;
        else
          w = c.prior[k * K + t] / c.classfreq[k * K + t] *
              c.loss[static_cast<std::ptrdiff_t>(k) * K * K + static_cast<std::ptrdiff_t>(a) * K + t];
      }
}

SubsetWalk::~SubsetWalk() { report_applied_faults(applied_); }

// Every set of `labels` classes, or none when there are too many.
void SubsetWalk::list_options(int labels) {
  const int K = c_.classes;
  const int size = std::min(labels, K);
  options_.clear();
  if (K > 63 || subsets_of_size(K, size) > kMostOptions) return;
  const std::uint64_t all = (std::uint64_t{1} << K) - 1;
  for (std::uint64_t set = 1; set <= all; ++set)
    if (__builtin_popcountll(set) == size) options_.push_back(set);
}

// What the objects of `slot` cost at least in a child whose leaves carry
// the labels of `option` in column k.
double SubsetWalk::charge(int k, int option, int slot) const {
  const int K = c_.classes;
  const int* f = counts_->of(slot) + k * K;
  const double* w = weight_.data() + static_cast<std::size_t>(k) * K * K;
  const std::uint64_t set = options_[option];
  if (known_) return known_->least(set, slot);
  if (whole_) {  // one label for the whole category
    double least = std::numeric_limits<double>::infinity();
    for (int a = 0; a < K; ++a) {
      if (!((set >> a) & 1u)) continue;
      double sum = 0.0;
      for (int t = 0; t < K; ++t) sum += f[t] * w[a * K + t];
      least = std::min(least, sum);
    }
    return least;
  }
  double sum = 0.0;  // each object at its best label
  for (int t = 0; t < K; ++t) {
    if (f[t] == 0) continue;
    double least = std::numeric_limits<double>::infinity();
    for (int a = 0; a < K; ++a)
      if ((set >> a) & 1u) least = std::min(least, w[a * K + t]);
    sum += f[t] * least;
  }
  return sum;
}

void SubsetWalk::prepare(const CategoryCounts& counts, int labels, bool whole_categories,
                         const LabelCosts* known) {
  counts_ = &counts;
  known_ = c_.ndep == 1 ? known : nullptr;
  width_ = counts.width();
  whole_ = whole_categories || labels <= 1;
  n_ = 0;
  slots_.clear();
  for (int slot = kCategorySlots - 1; slot >= 0; --slot) {
    n_ += counts.size(slot);
    if (slot > 0 && counts.size(slot) > 0) slots_.push_back(slot);
  }
  const int P = static_cast<int>(slots_.size());
  free_.assign(P + 1, 0);
  for (int i = P - 1; i >= 0; --i) free_[i] = free_[i + 1] + counts.size(slots_[i]);
  list_options(labels);
  const int O = static_cast<int>(options_.size());
  const int D = c_.ndep;
  combos_ = O * O;
  bounded_ = O > 0 && static_cast<std::size_t>(D) * combos_ * (P + 1) <= kMostCells;
  if (!bounded_) return;
  rest_.assign(static_cast<std::size_t>(D) * combos_ * (P + 1), 0.0);
  left_charge_.assign(static_cast<std::size_t>(P + 1) * D * O, 0.0);
  right_charge_.assign(static_cast<std::size_t>(P + 1) * D * O, 0.0);
  charges_.resize(static_cast<std::size_t>(D) * O * P);
  for (int k = 0; k < D; ++k) {
    double* at = charges_.data() + static_cast<std::size_t>(k) * O * P;
    for (int o = 0; o < O; ++o) {
      for (int i = 0; i < P; ++i) at[static_cast<std::size_t>(o) * P + i] = charge(k, o, slots_[i]);
      right_charge_[static_cast<std::size_t>(k) * O + o] = charge(k, o, 0);
    }
    for (int a = 0; a < O; ++a)
      for (int b = 0; b < O; ++b) {
        double* rest = rest_.data() + (static_cast<std::size_t>(k) * combos_ + a * O + b) * (P + 1);
        for (int i = P - 1; i >= 0; --i)
          rest[i] = rest[i + 1] + std::min(at[static_cast<std::size_t>(a) * P + i],
                                           at[static_cast<std::size_t>(b) * P + i]);
      }
  }
}

void SubsetWalk::decide(int decided, bool left) {
  const int O = static_cast<int>(options_.size());
  if (!bounded_) return;
  const int P = static_cast<int>(slots_.size());
  const std::size_t span = static_cast<std::size_t>(c_.ndep) * O;
  const double* from_l = left_charge_.data() + decided * span;
  const double* from_r = right_charge_.data() + decided * span;
  double* to_l = left_charge_.data() + (decided + 1) * span;
  double* to_r = right_charge_.data() + (decided + 1) * span;
  std::copy(from_l, from_l + span, to_l);
  std::copy(from_r, from_r + span, to_r);
  double* to = left ? to_l : to_r;
  for (int k = 0; k < c_.ndep; ++k)
    for (int o = 0; o < O; ++o)
      to[k * O + o] += charges_[(static_cast<std::size_t>(k) * O + o) * P + decided];
}

double SubsetWalk::bound(int decided) {
  if (!bounded_) return -std::numeric_limits<double>::infinity();
  const int O = static_cast<int>(options_.size());
  const int P = static_cast<int>(slots_.size());
  const std::size_t span = static_cast<std::size_t>(c_.ndep) * O;
  const double* l = left_charge_.data() + decided * span;
  const double* r = right_charge_.data() + decided * span;
  // Columns are bounded apart: each may place the undecided categories its own way.
  double total = 0.0;
  for (int k = 0; k < c_.ndep; ++k) {
    double least = std::numeric_limits<double>::infinity();
    for (int a = 0; a < O; ++a)
      for (int b = 0; b < O; ++b) {
        const double rest =
            rest_[(static_cast<std::size_t>(k) * combos_ + a * O + b) * (P + 1) + decided];
        least = std::min(least, l[k * O + a] + r[k * O + b] + rest);
      }
    total += least;
  }
  if (excess_ != 0.0) {
    ++applied_;
    total += excess_;
  }
  return total;
}

}  // namespace counter_free
}  // namespace dulmet
