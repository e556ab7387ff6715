#include "counter_free/subset_pairs.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace dulmet {
namespace counter_free {
namespace {
// The most labelled trees held (16 MiB of costs at 31 categories), the most
// categories of another unordered predictor whose subsets join them, and
// the most cells of the bound's sums (16 MiB).
constexpr double kMostTrees = 65536;
constexpr int kMostOtherCategories = 10;
constexpr std::size_t kMostBoundCells = std::size_t{1} << 21;
}  // namespace

SubsetPairs::SubsetPairs(const Context& c, Poll& poll)
    : c_(c), poll_(poll), path_(accelerations().subset_pairs) {
  K_ = c.classes;
  // One response; the least-cost tree is the child's optimum only for
  // whole-number risks with no penalty or homogeneity stop. With leaves
  // counted a labelled tree also costs its leaves: one for a leaf, two for
  // a split (a split whose labels agree is never cheaper than its leaf).
  bounded_ = c.any_categorical && c.ndep == 1 && K_ <= 63;
  exact_ = bounded_ && c.measure == 1 && c.similarity;
  if (!bounded_) return;
  weight_.assign(static_cast<std::size_t>(K_) * K_, 0.0);
  for (int a = 0; a < K_; ++a)
    for (int t = 0; t < K_; ++t)
      weight_[static_cast<std::size_t>(a) * K_ + t] =
          c.measure == 1 ? (a == t ? 0.0 : 1.0)
                         : c.prior[t] / c.classfreq[t] * c.loss[static_cast<std::ptrdiff_t>(a) * K_ + t];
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

int SubsetPairs::present(const NodeFrame& node, int p, int* slots) const {
  bool seen[kCategorySlots] = {};
  const int* col = c_.column(p);
  for (int t = 0; t < node.n; ++t) seen[category_slot(col[node.list[t]], c_.categories[p])] = true;
  int count = 0;
  for (int slot = kCategorySlots - 1; slot >= 1; --slot)
    if (seen[slot]) slots[count++] = slot;
  return count;
}

bool SubsetPairs::listable(const NodeFrame& node, int q, double* trees) const {
  if (!bounded_) return false;
  int slots[kCategorySlots];
  *trees = static_cast<double>(thresholds(node) + 2) * K_ * K_;
  for (int p = 0; p < c_.p; ++p) {
    if (p == q || !c_.categorical(p)) continue;
    const int other = present(node, p, slots);
    if (other > kMostOtherCategories) return false;
    *trees += std::ldexp(1.0, other) * K_ * K_;
  }
  return *trees <= kMostTrees;
}

bool SubsetPairs::list_trees(const NodeFrame& node, int q) {
  double trees = 0.0;
  if (path_ == KernelPath::never || !listable(node, q, &trees)) return false;
  int slots[kCategorySlots];
  const int categories = present(node, q, slots);
  // Listing costs a pass per tree and category, and a look at each tree for
  // each class pair and category; the walk it bounds, a sweep per subset,
  // whose steps (measured on the factor benchmarks) cost about ten times
  // as much.
  const double listing = trees * (categories + 1) * (1.0 + K_ * (K_ - 1) / 2.0);
  const double walk = std::ldexp(1.0, categories - 1) * (static_cast<double>(c_.p) * node.n + 1);
  if (path_ == KernelPath::by_size && !(listing < 10 * walk)) return false;
  count(node, q);
  build_trees(node);
  return true;
}

double SubsetPairs::least(std::uint64_t labels, int slot) const {
  // Every row's least for a class set at once, in one pass over the trees:
  // the walk asks for each category under a few sets.
  auto known = std::find(least_labels_.begin(), least_labels_.end(), labels);
  const std::size_t at = static_cast<std::size_t>(known - least_labels_.begin());
  if (known == least_labels_.end()) {
    least_labels_.push_back(labels);
    least_rows_.resize(least_labels_.size() * rows_, std::numeric_limits<double>::infinity());
    double* low = least_rows_.data() + at * rows_;
    const std::size_t trees = labels_.size();
    for (std::size_t t = 0; t < trees; ++t) {
      if ((labels_[t] & ~labels) != 0) continue;
      const double* cost = costs_.data() + t * rows_;
      for (int i = 0; i < rows_; ++i) low[i] = std::min(low[i], cost[i]);
    }
  }
  return least_rows_[at * rows_ + row_of_[slot]];
}

SubsetPairs::Use SubsetPairs::use(const NodeFrame& node, int q) {
  if (!bounded_ || path_ == KernelPath::never) return Use::none;
  const Use way = exact_ ? Use::exact : Use::bound;
  double trees = 0.0;
  if (!listable(node, q, &trees)) return Use::none;
  int slots[kCategorySlots];
  if (path_ == KernelPath::always) return way;
  const int categories = present(node, q, slots);
  if (categories < 2) return Use::none;
  const double pairs = trees * trees * (categories + 1);
  const double walk = std::ldexp(1.0, categories - 1) * (static_cast<double>(c_.p) * node.n + 1);
  // Measured on the factor benchmarks: most pair sums end after a few
  // terms, so a term costs about a hundredth of an object's visit when a
  // subset's children are swept.
  return pairs < 100 * walk ? way : Use::none;
}

void SubsetPairs::count(const NodeFrame& node, int q) {
  q_ = q;
  top_ = c_.categories[q];
  const int* col = c_.column(q);
  int slots[kCategorySlots];
  const int P = present(node, q, slots);
  slot_.assign(slots, slots + P);
  std::fill(row_of_, row_of_ + kCategorySlots, -1);
  for (int i = 0; i < P; ++i) row_of_[slot_[i]] = i;
  row_of_[0] = P;
  rows_ = P + 1;
  n_ = node.n;
  counts_.assign(static_cast<std::size_t>(rows_) * K_, 0);
  sizes_.assign(rows_, 0);
  for (int t = 0; t < node.n; ++t) {
    const int o = node.list[t];
    const int row = row_of_[category_slot(col[o], top_)];
    ++counts_[static_cast<std::size_t>(row) * K_ + c_.row(o)[0]];
    ++sizes_[row];
  }
}

// What objects of class counts f cost in a leaf of class a.
double SubsetPairs::leaf_cost(const int* f, int a) const {
  const double* w = weight_.data() + static_cast<std::size_t>(a) * K_;
  double sum = 0.0;
  for (int t = 0; t < K_; ++t) sum += f[t] * w[t];
  return sum;
}

// Leaves of each class; the predictor's own subsets with class a left and
// b right, each category free to take either, the objects of the last row
// always right.
void SubsetPairs::add_leaves_and_subsets() {
  const int P = rows_ - 1;
  for (int a = 0; a < K_; ++a)
    for (int b = 0; b < K_; ++b) {
      labels_.push_back(std::uint64_t{1} << a | std::uint64_t{1} << b);
      leaves_.push_back(a == b ? c_.leaf_cost : 2.0 * c_.leaf_cost);
      for (int i = 0; i < rows_; ++i) {
        const int* f = counts_.data() + static_cast<std::size_t>(i) * K_;
        const double right = leaf_cost(f, b);
        costs_.push_back(a == b || i == P ? right : std::min(leaf_cost(f, a), right));
      }
    }
}

// Each threshold of an ordered predictor with class a below and b above.
void SubsetPairs::add_thresholds(const NodeFrame& node, int predictor) {
  const int* s = node.sorted(predictor);
  const int* col = c_.column(predictor);
  const int* q = c_.column(q_);
  below_.assign(static_cast<std::size_t>(rows_) * K_, 0);
  std::vector<int>& above = counts_scratch_;
  above.resize(K_);
  side_costs_.resize(static_cast<std::size_t>(rows_) * 2 * K_);
  for (int t = 0; t + 1 < node.n; ++t) {
    const int o = s[t];
    const int row = row_of_[category_slot(q[o], top_)];
    ++below_[static_cast<std::size_t>(row) * K_ + c_.row(o)[0]];
    if (col[s[t + 1]] == col[o]) continue;
    // Each row's cost below and above the threshold under every class.
    for (int i = 0; i < rows_; ++i) {
      const int* f = counts_.data() + static_cast<std::size_t>(i) * K_;
      const int* g = below_.data() + static_cast<std::size_t>(i) * K_;
      for (int k = 0; k < K_; ++k) above[k] = f[k] - g[k];
      double* low = side_costs_.data() + static_cast<std::size_t>(i) * 2 * K_;
      if (c_.measure == 1) {  // whole numbers: the same sums, counted
        int below_n = 0, above_n = 0;
        for (int k = 0; k < K_; ++k) below_n += g[k], above_n += above[k];
        for (int a = 0; a < K_; ++a) {
          low[a] = below_n - g[a];
          low[K_ + a] = above_n - above[a];
        }
        continue;
      }
      for (int a = 0; a < K_; ++a) {
        low[a] = leaf_cost(g, a);
        low[K_ + a] = leaf_cost(above.data(), a);
      }
    }
    for (int a = 0; a < K_; ++a)
      for (int b = 0; b < K_; ++b) {
        if (a == b) continue;
        labels_.push_back(std::uint64_t{1} << a | std::uint64_t{1} << b);
        leaves_.push_back(2.0 * c_.leaf_cost);
        for (int i = 0; i < rows_; ++i) {
          const double* low = side_costs_.data() + static_cast<std::size_t>(i) * 2 * K_;
          costs_.push_back(low[a] + low[K_ + b]);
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
        labels_.push_back(std::uint64_t{1} << a | std::uint64_t{1} << b);
        leaves_.push_back(2.0 * c_.leaf_cost);
        for (int i = 0; i < rows_; ++i) {
          double cost = 0.0;
          for (int j = 0; j < columns; ++j) {
            const int* f = below_.data() + (static_cast<std::size_t>(i) * columns + j) * K_;
            cost += leaf_cost(f, j < P && ((subset >> j) & 1u) ? a : b);
          }
          costs_.push_back(cost);
        }
      }
}

void SubsetPairs::build_trees(const NodeFrame& node) {
  costs_.clear();
  labels_.clear();
  leaves_.clear();
  least_labels_.clear();
  least_rows_.clear();
  add_leaves_and_subsets();
  for (int p = 0; p < c_.p; ++p) {
    if (!c_.categorical(p)) add_thresholds(node, p);
    else if (p != q_) add_subsets_of(node, p);
  }
}

// The sum of the pair with its leaves' cost `leaves`, or a partial sum
// above `most` once it is.
double SubsetPairs::pair_sum(const double* t, const double* u, double leaves, double most) const {
  const int P = rows_ - 1;
  double sum = leaves + u[P];
  for (int i = 0; i < P && !(sum > most); ++i) sum += std::min(t[i], u[i]);
  return sum;
}

std::uint32_t SubsetPairs::first_index(const double* t, const double* u) const {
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
  return left < n_ ? index : 0;
}

bool SubsetPairs::least_pair(double bar, double* least, std::uint32_t* index) {
  const int trees = static_cast<int>(costs_.size() / rows_);
  double most = bar;  // strictly below until one is found, then at most
  bool found = false;
  std::uint32_t first = 0;
  for (int a = 0; a < trees; ++a) {
    if (poll_.tick()) return false;
    for (int b = 0; b < trees; ++b) {
      const double sum = pair_sum(tree(a), tree(b), leaves_[a] + leaves_[b], most);
      if (sum > most || (!found && !(sum < most))) continue;
      const std::uint32_t at = first_index(tree(a), tree(b));
      if (at == 0) continue;
      if (!found || sum < most || at < first) first = at;
      found = true;
      most = sum;
    }
  }
  *least = most;
  *index = first;
  return found;
}

bool SubsetPairs::solve(const NodeFrame& node, int q, double bar, double* risk, std::uint32_t* index) {
  count(node, q);
  build_trees(node);
  return least_pair(bar, risk, index);
}

SubsetPairs::Bound SubsetPairs::prepare(const NodeFrame& node, int q, double bar,
                                        std::uint32_t* candidate) {
  count(node, q);
  build_trees(node);
  const int trees = static_cast<int>(costs_.size() / rows_);
  // The pairs whose bound may come below `bar`: no subset of the others can.
  pair_t_.clear();
  pair_u_.clear();
  pair_sum_.clear();
  const std::size_t most = kMostBoundCells / static_cast<std::size_t>(rows_);
  for (int a = 0; a < trees; ++a) {
    if (poll_.tick()) return Bound::ruled_out;
    for (int b = 0; b < trees; ++b) {
      const double sum = pair_sum(tree(a), tree(b), leaves_[a] + leaves_[b], bar + std::fabs(bar));
      if (!(sum - skip_margin(c_.measure, sum) < bar)) continue;
      if (pair_t_.size() == most) return Bound::too_many;
      pair_t_.push_back(a);
      pair_u_.push_back(b);
      pair_sum_.push_back(sum);
    }
  }
  if (pair_t_.empty()) return Bound::ruled_out;
  double least = 0.0;
  if (!least_pair(bar + std::fabs(bar), &least, candidate)) *candidate = 0;
  extra_.assign(pair_t_.size() * static_cast<std::size_t>(rows_), 0.0);
  return Bound::ready;
}

}  // namespace counter_free
}  // namespace dulmet
