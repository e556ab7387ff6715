#include "pruned/subset_pairs.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "pruned/subset_walk.h"

namespace dulmet {
namespace pruned {

SubsetPairs::SubsetPairs(const Context& c, Poll& poll)
    : c_(c), poll_(poll), path_(accelerations().subset_pairs) {
  // Whole-number risks that are the least cost of a labelled tree: no
  // penalty below a node size, no homogeneity stop, one response.
  qualifies_ = c.any_categorical && c.measure == 1 && c.ndep == 1 && c.similarity;
  K_ = c.classes;
}

int SubsetPairs::thresholds(const NodeFrame& node) const {
  int cuts = 0;
  for (int p = 0; p < c_.p; ++p) {
    if (c_.categorical(p)) continue;
    const int* s = node.sorted(p);
    const int* col = c_.column(p);
    for (int t = 1; t < node.n; ++t) cuts += col[s[t]] != col[s[t - 1]];
  }
  return cuts;
}

// The most labelled trees held (8 MiB of costs at 31 categories), and the
// most categories of another unordered predictor whose subsets join them.
constexpr double kMostTrees = 65536;
constexpr int kMostOtherCategories = 10;

int SubsetPairs::present(const NodeFrame& node, int p, int* slots) const {
  bool seen[kCategorySlots] = {};
  const int* col = c_.column(p);
  for (int t = 0; t < node.n; ++t) seen[category_slot(col[node.list[t]], c_.categories[p])] = true;
  int count = 0;
  for (int slot = kCategorySlots - 1; slot >= 1; --slot)
    if (seen[slot]) slots[count++] = slot;
  return count;
}

bool SubsetPairs::serves(const NodeFrame& node, int q) {
  if (!qualifies_ || path_ == KernelPath::never) return false;
  int slots[kCategorySlots];
  double trees = static_cast<double>(thresholds(node) + 2) * K_ * K_;
  for (int p = 0; p < c_.p; ++p) {
    if (p == q || !c_.categorical(p)) continue;
    const int other = present(node, p, slots);
    if (other > kMostOtherCategories) return false;
    trees += std::ldexp(1.0, other) * K_ * K_;
  }
  if (trees > kMostTrees) return false;
  if (path_ == KernelPath::always) return true;
  const int categories = present(node, q, slots);
  if (categories < 2) return false;
  const double pairs = trees * trees * (categories + 1);
  const double walk = std::ldexp(1.0, categories - 1) * (static_cast<double>(c_.p) * node.n + 1);
  // Measured on the factor benchmarks: most pair sums end after a few
  // terms, so a term costs about a hundredth of an object's visit when a
  // subset's children are swept.
  return pairs < 100 * walk;
}

void SubsetPairs::count(const NodeFrame& node, int q) {
  q_ = q;
  top_ = c_.categories[q];
  const int* col = c_.column(q);
  int slots[kCategorySlots];
  const int P = present(node, q, slots);
  slot_.assign(slots, slots + P);
  int* row_of = row_of_;
  std::fill(row_of, row_of + kCategorySlots, -1);
  for (int i = 0; i < P; ++i) row_of[slot_[i]] = i;
  row_of[0] = P;
  rows_ = P + 1;
  counts_.assign(static_cast<std::size_t>(rows_) * K_, 0);
  sizes_.assign(rows_, 0);
  for (int t = 0; t < node.n; ++t) {
    const int o = node.list[t];
    const int row = row_of[category_slot(col[o], top_)];
    ++counts_[static_cast<std::size_t>(row) * K_ + c_.row(o)[0]];
    ++sizes_[row];
  }
}

// Leaves of each class; the predictor's own subsets with class a left and
// b right, each category free to take either, the objects of the last row
// always right.
void SubsetPairs::add_leaves_and_subsets() {
  const int P = rows_ - 1;
  for (int a = 0; a < K_; ++a)
    for (int b = 0; b < K_; ++b) {
      for (int i = 0; i < rows_; ++i) {
        const int* f = counts_.data() + static_cast<std::size_t>(i) * K_;
        const int kept = a == b || i == P ? f[b] : std::max(f[a], f[b]);
        costs_.push_back(sizes_[i] - kept);
      }
    }
}

// Each threshold of an ordered predictor with class a below and b above.
void SubsetPairs::add_thresholds(const NodeFrame& node, int predictor) {
  const int* s = node.sorted(predictor);
  const int* col = c_.column(predictor);
  const int* q = c_.column(q_);
  const int* row_of = row_of_;
  below_.assign(static_cast<std::size_t>(rows_) * K_, 0);
  for (int t = 0; t + 1 < node.n; ++t) {
    const int o = s[t];
    const int row = row_of[category_slot(q[o], top_)];
    ++below_[static_cast<std::size_t>(row) * K_ + c_.row(o)[0]];
    if (col[s[t + 1]] == col[o]) continue;
    for (int a = 0; a < K_; ++a)
      for (int b = 0; b < K_; ++b) {
        if (a == b) continue;
        for (int i = 0; i < rows_; ++i) {
          const int* f = counts_.data() + static_cast<std::size_t>(i) * K_;
          const int* g = below_.data() + static_cast<std::size_t>(i) * K_;
          costs_.push_back(sizes_[i] - g[a] - (f[b] - g[b]));
        }
      }
  }
}

// Each subset of another unordered predictor's categories present here,
// with class a on its side and b on the other.
void SubsetPairs::add_subsets_of(const NodeFrame& node, int predictor) {
  int slots[kCategorySlots];
  const int P = present(node, predictor, slots);
  if (P == 0) return;
  int column_of[kCategorySlots];
  std::fill(column_of, column_of + kCategorySlots, P);  // never left: the last column
  for (int j = 0; j < P; ++j) column_of[slots[j]] = j;
  // Class counts by row and the other predictor's column.
  const int columns = P + 1;
  below_.assign(static_cast<std::size_t>(rows_) * columns * K_, 0);
  const int* col = c_.column(predictor);
  const int* q = c_.column(q_);
  for (int t = 0; t < node.n; ++t) {
    const int o = node.list[t];
    const int row = row_of_[category_slot(q[o], top_)];
    const int j = column_of[category_slot(col[o], c_.categories[predictor])];
    ++below_[(static_cast<std::size_t>(row) * columns + j) * K_ + c_.row(o)[0]];
  }
  for (std::uint32_t subset = 1; subset < (std::uint32_t{1} << P); ++subset)
    for (int a = 0; a < K_; ++a)
      for (int b = 0; b < K_; ++b) {
        if (a == b) continue;
        for (int i = 0; i < rows_; ++i) {
          int cost = 0;
          for (int j = 0; j < columns; ++j) {
            const int* f = below_.data() + (static_cast<std::size_t>(i) * columns + j) * K_;
            int size = 0;
            for (int k = 0; k < K_; ++k) size += f[k];
            cost += size - (j < P && ((subset >> j) & 1u) ? f[a] : f[b]);
          }
          costs_.push_back(cost);
        }
      }
}

std::uint32_t SubsetPairs::first_index(const int* t, const int* u) const {
  const int P = rows_ - 1;
  std::uint32_t index = 0;
  int left = 0, lowest_tie = -1;  // rows are highest slot first
  for (int i = 0; i < P; ++i) {
    if (t[i] < u[i]) index |= std::uint32_t{1} << (slot_[i] - 1), left += sizes_[i];
    else if (t[i] == u[i]) lowest_tie = i;
  }
  if (index == 0) {
    if (lowest_tie < 0) return 0;
    index = std::uint32_t{1} << (slot_[lowest_tie] - 1);
    left = sizes_[lowest_tie];
  }
  int all = 0;
  for (int i = 0; i < rows_; ++i) all += sizes_[i];
  return left < all ? index : 0;
}

bool SubsetPairs::solve(const NodeFrame& node, int q, double bar, int* risk, std::uint32_t* index) {
  count(node, q);
  costs_.clear();
  add_leaves_and_subsets();
  for (int p = 0; p < c_.p; ++p) {
    if (!c_.categorical(p)) add_thresholds(node, p);
    else if (p != q) add_subsets_of(node, p);
  }
  const int trees = static_cast<int>(costs_.size() / rows_);
  const int P = rows_ - 1;
  // Risks are whole numbers: below `bar` means at most ceil(bar) - 1.
  int most = bar > static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(std::ceil(bar)) - 1;
  bool found = false;
  std::uint32_t first = 0;
  for (int a = 0; a < trees; ++a) {
    if (poll_.tick()) return false;
    const int* t = costs_.data() + static_cast<std::size_t>(a) * rows_;
    for (int b = 0; b < trees; ++b) {
      const int* u = costs_.data() + static_cast<std::size_t>(b) * rows_;
      int sum = u[P];
      for (int i = 0; i < P && sum <= most; ++i) sum += std::min(t[i], u[i]);
      if (sum > most) continue;
      const std::uint32_t at = first_index(t, u);
      if (at == 0) continue;
      if (!found || sum < most || at < first) first = at;
      found = true;
      most = sum;
    }
  }
  if (!found) return false;
  *risk = most;
  *index = first;
  return true;
}

}  // namespace pruned
}  // namespace dulmet
