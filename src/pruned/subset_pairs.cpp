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

// The most labelled trees held (8 MiB of costs at 31 categories).
constexpr double kMostTrees = 65536;

bool SubsetPairs::serves(const NodeFrame& node, int q) {
  if (!qualifies_ || path_ == KernelPath::never) return false;
  for (int p = 0; p < c_.p; ++p) {
    if (p == q || !c_.categorical(p)) continue;
    const int* col = c_.column(p);
    for (int t = 1; t < node.n; ++t)
      if (col[node.list[t]] != col[node.list[0]]) return false;
  }
  const double trees = static_cast<double>(thresholds(node) + 2) * K_ * K_;
  if (trees > kMostTrees) return false;
  if (path_ == KernelPath::always) return true;
  // Present categories that can go left, and the trees of the children.
  bool seen[kCategorySlots] = {};
  int present = 0;
  const int* col = c_.column(q);
  for (int t = 0; t < node.n; ++t) {
    const int slot = category_slot(col[node.list[t]], c_.categories[q]);
    if (slot > 0 && !seen[slot]) seen[slot] = true, ++present;
  }
  if (present < 2) return false;
  const double pairs = trees * trees * (present + 1);
  const double walk = std::ldexp(1.0, present - 1) * (static_cast<double>(c_.p) * node.n + 1);
  // Measured on the factor benchmarks: most pair sums end after a few
  // terms, so a term costs about a hundredth of an object's visit when a
  // subset's children are swept.
  return pairs < 100 * walk;
}

void SubsetPairs::count(const NodeFrame& node, int q) {
  q_ = q;
  top_ = c_.categories[q];
  const int* col = c_.column(q);
  int row_of[kCategorySlots];
  std::fill(row_of, row_of + kCategorySlots, -1);
  bool seen[kCategorySlots] = {};
  for (int t = 0; t < node.n; ++t) seen[category_slot(col[node.list[t]], top_)] = true;
  slot_.clear();
  for (int slot = kCategorySlots - 1; slot >= 1; --slot)
    if (seen[slot]) row_of[slot] = static_cast<int>(slot_.size()), slot_.push_back(slot);
  const int P = static_cast<int>(slot_.size());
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
  const int P = rows_ - 1;
  int row_of[kCategorySlots];
  for (int i = 0; i < P; ++i) row_of[slot_[i]] = i;
  row_of[0] = P;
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
  for (int p = 0; p < c_.p; ++p)
    if (!c_.categorical(p)) add_thresholds(node, p);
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
