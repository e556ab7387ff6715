#include <algorithm>
#include <cmath>
#include <limits>

#include "hooks/callbacks.h"
#include "counter_free/bound_math.h"
#include "counter_free/depth2.h"
#include "counter_free/misclassified_sweep.h"
#include "counter_free/packed_orders.h"
#include "counter_free/threshold_search.h"
#include "splits/splits.h"

namespace dulmet {
namespace counter_free {

Depth2Sorted::Depth2Sorted(const Context& c, LeafRisk& risk, Poll& poll)
    : c_(c), risk_(risk), poll_(poll), left_(c, risk), right_(c, risk), walk_(c), pairs_(c, poll), run_(c.width),
      rest_(c.width), left_counts_(c.width), right_counts_(c.width), packed_(c), crossing_(c),
      cells_{std::vector<PackedOrders::Cell>(c.n), std::vector<PackedOrders::Cell>(c.n)},
      whole_numbers_(c.measure == 1 && c.ndep == 1 && c.similarity),
      crossing_path_(accelerations().crossing_sweeps),
      fixed_budget_(accelerations().crossing_budget) {
  visit_.reserve(c.p + 2);
  for (int q = 0; q < c.p; ++q) factors_ += c.any_categorical && c.categorical(q);
  left_.watch(&poll);
  right_.watch(&poll);
  faults_ = faults_to_plant();
}

Depth2Sorted::~Depth2Sorted() { report_applied_faults(faults_.applied); }

// Both children of the split whose left side is marked, each with its best
// leaf-parent tree, from one pass over every value order of the node.
void Depth2Sorted::children(NodeFrame& node, int nl) {
  for (int t = 0; t < c_.width; ++t) rest_[t] = node.total[t] - run_[t];
  const bool l = left_.begin(nl, run_.data());
  const bool r = right_.begin(node.n - nl, rest_.data());
  if (!l && !r) return;
  for (int q = 0; q < c_.p && (left_.open() || right_.open()); ++q) {
    if (c_.copy(q)) continue;
    left_.start_predictor(q);
    right_.start_predictor(q);
    const int* s = node.sorted(q);
    const int* col = c_.column(q);
    for (int t = 0; t < node.n; ++t) {
      const int o = s[t];
      Depth1Sweep& side = node.left[o] ? left_ : right_;
      if (side.open()) side.add(o, col[o]);
    }
    left_.finish_predictor();
    right_.finish_predictor();
  }
}

void Depth2Sorted::mark(NodeFrame& node, int predictor, int split) {
  const int* col = c_.column(predictor);
  const bool subset = c_.any_categorical && c_.categorical(predictor);
  for (int t = 0; t < node.n; ++t) {
    const int o = node.list[t];
    node.left[o] = subset ? category_left(col[o], split) : col[o] <= split;
  }
}

// The left side's class counts, into run_, and its size, from the marks.
int Depth2Sorted::count_left(const NodeFrame& node) {
  std::fill(run_.begin(), run_.end(), 0);
  int nl = 0;
  for (int t = 0; t < node.n; ++t) {
    const int o = node.list[t];
    if (!node.left[o]) continue;
    ++nl;
    for (int k = 0; k < c_.ndep; ++k) ++run_[c_.row(o)[k]];
  }
  return nl;
}

// The left side's class counts and size from the node's counts by
// category of the predictor split (categories_).
int Depth2Sorted::subset_left(std::uint32_t index) {
  std::fill(run_.begin(), run_.end(), 0);
  int nl = 0;
  for (int slot = 1; slot < kCategorySlots; ++slot) {
    if (!((index >> (slot - 1)) & 1u) || categories_.size(slot) == 0) continue;
    const int* f = categories_.of(slot);
    for (int t = 0; t < c_.width; ++t) run_[t] += f[t];
    nl += categories_.size(slot);
  }
  return nl;
}

double Depth2Sorted::subset_risk(NodeFrame& node, int i, int split, bool root, double below,
                                 double* left, double* right) {
  // The marks are read only by the children's sweeps of other factors.
  if (!whole_numbers_ || factors_ > 1) mark(node, i, split);
  cut_by_subset(node, i, static_cast<std::uint32_t>(split));
  const int nl = subset_left(static_cast<std::uint32_t>(split));
  if (root) {
    int pi = i + 1, pv = split;
    outputprogress(&pi, &pv);
  }
  double l = left ? *left : 0.0, r = left ? *right : 0.0;
  both_children(node, nl, below, &l, &r);
  if (left) *left = l, *right = r;
  return l + r;
}

// A tree of a union of categories restricted to each part is a tree of
// that part, so without penalties, homogeneity stops or counted leaves a
// child's optimum is at least the sum of its parts' optima. Worth it where
// the subsets outnumber the parts' sweeps several times over.
bool Depth2Sorted::bound_parts(const NodeFrame& node, int i) {
  if (!c_.similarity || c_.leaf_cost > 0.0) return false;
  part_slots_.clear();
  for (int slot = 1; slot < kCategorySlots; ++slot)
    if (categories_.size(slot) > 0) part_slots_.push_back(slot);
  const int walked = static_cast<int>(part_slots_.size());  // categories that can go left
  if (categories_.size(0) > 0) part_slots_.push_back(0);
  const int parts = static_cast<int>(part_slots_.size());
  const double subsets = std::ldexp(1.0, walked - 1);
  if (!(subsets > 4.0 * parts * (parts + 1) / 2)) return false;
  parts_.reset(parts);
  bool in[kCategorySlots] = {};
  for (int k = 0; k < parts; ++k) {
    in[part_slots_[k]] = true;
    parts_.set_alone(k, part_optimum(node, i, in));
    in[part_slots_[k]] = false;
  }
  if (!parts_.pairs()) return !poll_.stopped();
  for (int a = 0; a < parts; ++a)
    for (int b = a + 1; b < parts; ++b) {
      in[part_slots_[a]] = in[part_slots_[b]] = true;
      parts_.set_pair(a, b, part_optimum(node, i, in));
      in[part_slots_[a]] = in[part_slots_[b]] = false;
    }
  return !poll_.stopped();
}

double Depth2Sorted::part_optimum(const NodeFrame& node, int i, const bool* in) {
  const int* category = c_.column(i);
  const int top = c_.categories[i];
  part_total_.assign(c_.width, 0);
  int count = 0;
  for (int t = 0; t < node.n; ++t) {
    const int o = node.list[t];
    if (!in[category_slot(category[o], top)]) continue;
    ++count;
    for (int k = 0; k < c_.ndep; ++k) ++part_total_[c_.row(o)[k]];
  }
  if (!left_.begin(count, part_total_.data())) return left_.outcome().value;
  for (int q = 0; q < c_.p && left_.open(); ++q) {
    if (c_.copy(q)) continue;
    left_.start_predictor(q);
    const int* s = node.sorted(q);
    const int* col = c_.column(q);
    for (int t = 0; t < node.n; ++t)
      if (in[category_slot(category[s[t]], top)]) left_.add(s[t], col[s[t]]);
    left_.finish_predictor();
  }
  return left_.outcome().value;
}

std::uint32_t Depth2Sorted::left_parts(std::uint32_t index) const {
  std::uint32_t left = 0;
  const int parts = static_cast<int>(part_slots_.size());
  for (int k = 0; k < parts; ++k)
    if (part_slots_[k] > 0 && ((index >> (part_slots_[k] - 1)) & 1u)) left |= std::uint32_t{1} << k;
  return left;
}

std::uint32_t Depth2Sorted::right_parts(std::uint32_t left) const {
  const int parts = static_cast<int>(part_slots_.size());
  return static_cast<std::uint32_t>((std::uint64_t{1} << parts) - 1) & ~left;
}

// Each child a leaf parent: solved from pairs of its labelled trees, or
// walked with two labels per side bounding a subset's risk.
void Depth2Sorted::subset_splits(NodeFrame& node, int i, double limit, bool root, double floor,
                                 double& r, Outcome& best) {
  bool parted = false;
  auto offer = [&](std::uint32_t index) {
    const int split = static_cast<int>(index);
    const std::uint32_t left = parted ? left_parts(index) : 0;
    const std::uint32_t right = parted ? right_parts(left) : 0;
    // Children's sweeps that cannot bring the split below the best end
    // early, the sooner for what their categories alone cost.
    double l = 0.0, u = 0.0;
    if (parted) {
      l = faults_.raised_union(parts_.least(left));
      u = faults_.raised_union(parts_.least(right));
      const double known = l + u;
      if (!(known - skip_margin(c_.measure, known) < std::min(r, limit))) return;
      l -= skip_margin(c_.measure, l);
      u -= skip_margin(c_.measure, u);
    }
    const double sum = subset_risk(node, i, split, root, std::min(r, limit), &l, &u);
    if (parted && !poll_.stopped()) {
      parts_.learn(left, l);
      parts_.learn(right, u);
    }
    if (sum < std::min(r, limit)) {
      r = sum;
      best.predictor = i;
      best.split = split;
    }
  };
  const int* col = c_.column(i);
  const int top = c_.categories[i];
  categories_.reset(c_.width);
  for (int t = 0; t < node.n; ++t) {
    const int o = node.list[t];
    categories_.add(category_slot(col[o], top), c_.row(o), c_.ndep);
  }
  counted_ = i;
  const SubsetPairs::Use use = pairs_.use(node, i);
  if (use == SubsetPairs::Use::exact) {
    double least = 0.0;
    std::uint32_t index = 0;
    if (pairs_.solve(node, i, std::min(r, limit), &least, &index)) offer(index);
    return;
  }
  if (use == SubsetPairs::Use::bound) {
    std::uint32_t candidate = 0;
    const SubsetPairs::Bound b = pairs_.prepare(node, i, std::min(r, limit), &candidate);
    if (b == SubsetPairs::Bound::ruled_out) return;
    if (b == SubsetPairs::Bound::ready) {
      parted = bound_parts(node, i);
      if (poll_.stopped()) return;
      // A subset's risk, found out of order, rules out every branch whose
      // bound is above it.
      const double known = candidate ? subset_risk(node, i, static_cast<int>(candidate), false,
                                                   std::numeric_limits<double>::infinity())
                                     : std::numeric_limits<double>::infinity();
      pairs_.walk(
          known,
          [&](std::uint32_t index) {
            if (poll_.tick()) return false;
            offer(index);
            return r > floor;
          },
          [&] { return std::min(r, limit); });
      return;
    }
  }
  parted = bound_parts(node, i);
  if (poll_.stopped()) return;
  walk_.prepare(categories_, 2, c_.alone[i], pairs_.list_trees(node, i) ? &pairs_ : nullptr);
  walk_.run(
      [&](std::uint32_t index, int, const int*) {
        if (poll_.tick()) return false;
        offer(index);
        return r > floor;
      },
      [&] { return std::min(r, limit); });
}

// The fewest whole errors that are not below `x`: a side of n objects
// costs less than x exactly when it costs less than this.
static int errors_below(double x, int n) {
  if (!(x < n + 1)) return n + 1;
  return x <= 0.0 ? 0 : static_cast<int>(std::ceil(x));
}

// The same for misclassification of one response without penalties or
// homogeneity stops, in whole numbers, both children in one pass over the
// packed orders: the left side is the first nl places of the cut order.
bool Depth2Sorted::misclassified_children(NodeFrame& node, int nl, double below, double* left,
                                          double* right) {
  // A side whose best reaches its known lower bound has its optimum; the
  // bounds may carry leaves' costs, whose whole part bounds the errors.
  const double known[2] = {*right, *left};
  const int floor[2] = {static_cast<int>(known[0]), static_cast<int>(known[1])};
  // The split matters only when it costs less than `below`: each side must
  // then cost less than `below` less the other's lower bound (and less its
  // own leaf's cost).
  const double leaf = risk_.least(1);
  const int cap[2] = {errors_below(below - known[1] - leaf, node.n - nl),
                      errors_below(below - known[0] - leaf, nl)};
  const int K = c_.classes;
  for (int t = 0; t < K; ++t) rest_[t] = node.total[t] - run_[t];
  const int* total[2] = {rest_.data(), run_.data()};
  int* counts[2] = {right_counts_.data(), left_counts_.data()};
  const int n[2] = {node.n - nl, nl};
  MisclassifiedSide side[2];
  for (int k = 0; k < 2; ++k) {
    MisclassifiedSide& d = side[k];
    d.n = n[k];
    d.total = total[k];
    d.counts = counts[k];
    int major = 0;
    for (int t = 0; t < K; ++t) major = std::max(major, d.total[t]);
    d.best = std::min(d.n - major, cap[k]);
    d.exact = d.best < cap[k];
    d.floor = floor[k];
    d.open = d.best > d.floor && d.n != c_.minnodesize;
  }
  PackedOrders::Cell* cells[2] = {cells_[0].data(), cells_[1].data()};
  // The predictors of the last children's best splits first: a low best
  // found early ends the other orders' sweeps sooner. Only the sides'
  // values leave here, and they do not depend on the order; the splits that
  // reach them serve as hints and for the greedy tree.
  visiting_order();
  for (int step = 0; step < c_.p && (side[0].open || side[1].open); ++step) {
    const int q = visit_[step];
    if (c_.copy(q)) continue;
    if (c_.any_categorical && c_.categorical(q)) {
      misclassified_subsets(node, q, side);
      continue;
    }
    side[0].begin(q, K);
    side[1].begin(q, K);
    int made[2] = {0, 0};
    // In pieces, so that the split stops where both sweeps end.
    constexpr int kPiece = 128;
    for (int from = 0; from < node.n && (side[0].live || side[1].live); from += kPiece) {
      packed_.split(q, nl, from, std::min(from + kPiece, node.n), cells[1], made[1], cells[0], made[0]);
      swept_ += std::min(kPiece, node.n - from);
      for (int k = 0; k < 2; ++k)
        if (side[k].live) side[k].feed(cells[k], made[k], K);
    }
  }
  best_split_[0] = side[0].split;
  best_split_[1] = side[1].split;
  // A side that found nothing below its cap costs at least the cap. A
  // side's value: its errors and the cost of its one leaf or two.
  auto value = [&](const MisclassifiedSide& d, int k) {
    if (!d.exact) return std::max(cap[k] + leaf, leaf > 0.0 ? known[k] : floor[k]);
    return d.n == 0 ? 0.0 : d.best + risk_.least(d.split.first >= 0 ? 2 : 1);
  };
  *left = value(side[1], 1);
  *right = value(side[0], 0);
  return side[0].exact && side[1].exact;
}

// Into visit_: the distinct predictors of the last best splits of both
// sides (none with unordered predictors), then every other ascending.
void Depth2Sorted::visiting_order() {
  visit_.clear();
  for (int k = 0; k < 2 && !c_.any_categorical; ++k) {
    const int q = best_split_[k].first;
    if (q >= 0 && q < c_.p && std::find(visit_.begin(), visit_.end(), q) == visit_.end())
      visit_.push_back(q);
  }
  const int hinted = static_cast<int>(visit_.size());
  for (int q = 0; q < c_.p; ++q)
    if (std::find(visit_.begin(), visit_.begin() + hinted, q) == visit_.begin() + hinted)
      visit_.push_back(q);
}

// A factor's subsets as one side's single split: that side's objects by
// category, each child a leaf, the first strictly best kept.
void Depth2Sorted::misclassified_subsets(const NodeFrame& node, int q, MisclassifiedSide* side) {
  const int* col = c_.column(q);
  const int top = c_.categories[q];
  const int K = c_.classes;
  if (along_ == -2 - q && counted_ == q) {
    // The node is cut by a subset of q itself: each side holds whole categories.
    side_categories_[0].split_of(categories_, cut_index_, false);
    side_categories_[1].split_of(categories_, cut_index_, true);
  } else {
    side_categories_[0].reset(K);
    side_categories_[1].reset(K);
    for (int t = 0; t < node.n; ++t) {
      const int o = node.list[t];
      side_categories_[node.left[o]].add(category_slot(col[o], top), c_.row(o), 1);
    }
  }
  for (int k = 0; k < 2; ++k) {
    MisclassifiedSide& d = side[k];
    if (!d.open) continue;
    int wrong = 0;
    std::uint32_t index = 0;
    if (!least_leaf_subset(side_categories_[k], d.n, K, d.best, &wrong, &index)) continue;
    d.best = wrong;
    d.exact = true;
    d.open = wrong > d.floor;
    d.split = {q, static_cast<int>(index)};
  }
}

bool Depth2Sorted::both_children(NodeFrame& node, int nl, double below, double* left,
                                 double* right) {
  if (whole_numbers_) return misclassified_children(node, nl, below, left, right);
  children(node, nl);
  *left = left_.outcome().value;
  *right = right_.outcome().value;
  best_split_[1] = {left_.outcome().predictor, left_.outcome().split};
  best_split_[0] = {right_.outcome().predictor, right_.outcome().split};
  return true;
}

void Depth2Sorted::cut_along(const NodeFrame& node, int i) {
  if (!whole_numbers_ || along_ == i) return;
  packed_.cut_along(node, i);
  along_ = i;
}

void Depth2Sorted::cut_by_subset(const NodeFrame& node, int i, std::uint32_t index) {
  if (!whole_numbers_) return;
  if (along_ != -2 - i) packed_.cut_by_categories(node, i);
  along_ = -2 - i;
  cut_index_ = index;
  packed_.set_subset(index);
}

// The node's best leaf-parent split with each child given its own best
// one: a tree of two levels, so its risk caps the node's optimum.
double Depth2Sorted::greedy(NodeFrame& node) {
  const auto [q, split] = best_split_[1];
  if (q < 0) return std::numeric_limits<double>::infinity();
  mark(node, q, split);
  if (c_.any_categorical && c_.categorical(q)) cut_by_subset(node, q, static_cast<std::uint32_t>(split));
  else cut_along(node, q);
  const int nl = count_left(node);
  double left = 0.0, right = 0.0;  // no bounds known
  both_children(node, nl, std::numeric_limits<double>::infinity(), &left, &right);
  return left + right;
}

// The most the crossing sweep may take.
constexpr std::size_t kCrossingBytes = std::size_t{128} << 20;
// Places the children's sweeps split in the time the crossing sweep takes
// a step of a tree path (measured on uniform data with random classes).
constexpr std::int64_t kSweptPerPathStep = 3;
// Smaller nodes, searched under their parents' bounds, lost more to the
// range searches that ran over than the crossing sweeps won back.
constexpr int kCrossingFrom = 8192;
// The expected risk's sweeps cost more: its bounds pay on smaller nodes.
constexpr int kRiskBoundsFrom = 1024;

bool Depth2Sorted::risk_bounds_serve(const NodeFrame& node) const {
  if (c_.measure != 3 || c_.ndep != 1 || !c_.similarity || c_.any_categorical) return false;
  if (crossing_path_ == KernelPath::never) return false;
  return (crossing_path_ == KernelPath::always || node.n >= kRiskBoundsFrom) &&
         crossing_.fits(node.n, kCrossingBytes);
}

bool Depth2Sorted::risk_bounds(NodeFrame& node, int i) {
  if (!crossing_ready_) {
    crossing_.prepare(node);
    crossing_ready_ = true;
  }
  low_least_.resize(node.n + 1);
  high_least_.resize(node.n + 1);
  const auto stop = [&] { return poll_.tick(); };
  return crossing_.sweep_risks(node, i, true, low_least_.data(), stop) &&
         crossing_.sweep_risks(node, i, false, high_least_.data(), stop);
}

bool Depth2Sorted::crossing_serves(const NodeFrame& node) const {
  return whole_numbers_ && !c_.any_categorical && crossing_path_ != KernelPath::never &&
         crossing_.fits(node.n, kCrossingBytes);
}

// How many places of the packed orders the children's sweeps of one
// predictor's range search may split before the predictor is crossed
// instead: about what the crossing sweep costs, which takes each order
// twice per pair of classes, a tree path per object. Near ties are the
// node's: once one predictor has run over, the others get a quarter of it.
std::int64_t Depth2Sorted::crossing_budget(const NodeFrame& node, bool ran_over) const {
  if (crossing_path_ != KernelPath::by_size) return -1;
  if (fixed_budget_ >= 0) return fixed_budget_;
  if (node.n < kCrossingFrom) return -1;
  std::int64_t depth = 1;
  for (int places = SuffixExtremes::kBlock; places < node.n; places <<= 1) ++depth;
  const std::int64_t pairs = static_cast<std::int64_t>(c_.classes) * (c_.classes - 1) / 2;
  const std::int64_t crossed = kSweptPerPathStep * 2 * c_.p * pairs * node.n * depth;
  return ran_over ? crossed / 4 : crossed;
}

double Depth2Sorted::crossing_value(int n, int leaf, int split) const {
  if (n == 0) return 0.0;
  // A split must beat the leaf.
  return split < leaf ? split + risk_.least(2) : leaf + risk_.least(1);
}

bool Depth2Sorted::crossing_best(NodeFrame& node, int i, double limit, int* cut, double* value) {
  const int* s = node.sorted(i);
  const int* col = c_.column(i);
  *cut = -1;
  if (col[s[0]] == col[s[node.n - 1]]) return true;
  if (!crossing_ready_) {
    crossing_.prepare(node);
    low_fewest_.resize(node.n + 1);
    high_fewest_.resize(node.n + 1);
    crossing_ready_ = true;
  }
  // Each side of every cut: the objects joining from the low end, then
  // from the high end.
  const auto stop = [&] { return poll_.tick(); };
  if (!crossing_.sweep(node, i, true, low_fewest_.data(), stop) ||
      !crossing_.sweep(node, i, false, high_fewest_.data(), stop))
    return false;
  const int K = c_.classes;
  std::fill(run_.begin(), run_.end(), 0);
  for (int t = 1; t < node.n; ++t) {
    ++run_[c_.row(s[t - 1])[0]];
    if (col[s[t]] == col[s[t - 1]]) continue;
    int low_major = 0, high_major = 0;
    for (int k = 0; k < K; ++k) {
      low_major = std::max(low_major, run_[k]);
      high_major = std::max(high_major, node.total[k] - run_[k]);
    }
    const int nh = node.n - t;
    const double sum = crossing_value(t, t - low_major, low_fewest_[t]) +
                       crossing_value(nh, nh - high_major, high_fewest_[nh]);
    if (sum < limit && (*cut < 0 || sum < *value)) {
      *cut = t;
      *value = sum;
    }
  }
  return true;
}

Outcome Depth2Sorted::solve_by_crossing(NodeFrame& node, double leafrisk, double bound,
                                        bool root, double floor) {
  Outcome best;
  best.kind = Outcome::exact;
  double r = leafrisk;
  for (int i = 0; i < c_.p && r > floor && !poll_.stopped(); ++i)
    if (!c_.copy(i) && !cross_predictor(node, i, root, bound, r, best)) break;
  best.value = r;
  if (!(r < bound) && !poll_.stopped()) best.only_bound(bound);
  return best;
}

bool Depth2Sorted::cross_predictor(NodeFrame& node, int i, bool root, double bound, double& r,
                                   Outcome& best) {
  int cut = -1;
  double value = 0.0;
  if (!crossing_best(node, i, std::min(r, bound), &cut, &value)) return false;
  const int* s = node.sorted(i);
  const int* col = c_.column(i);
  if (root) {
    int pi = i + 1, pv = col[s[node.n - 1]];
    outputprogress(&pi, &pv);
  }
  if (cut >= 0 && value < r) {
    r = value;
    best.predictor = i;
    best.split = col[s[cut - 1]];
  }
  return true;
}

Outcome Depth2Sorted::solve(NodeFrame& node, double leafrisk, double bound, bool root,
                           double floor) {
  crossing_ready_ = false;
  const bool may_cross = crossing_serves(node);
  if (may_cross && crossing_path_ == KernelPath::always)
    return solve_by_crossing(node, leafrisk, bound, root, floor);
  bool ran_over = false;
  const bool bounds_serve = risk_bounds_serve(node);
  Outcome best;
  best.kind = Outcome::exact;
  double r = leafrisk;
  counted_ = -1;
  const double outer = bound;
  // The node's own best leaf-parent tree: the cost of a split with an empty side.
  double edge = 0.0, all = 0.0;
  if (whole_numbers_) {
    packed_.pack(node);
    along_ = -1;
    cut_along(node, 0);
  }
  if (c_.similarity && r > 0.0) {
    for (int t = 0; t < node.n; ++t) node.left[node.list[t]] = 1;
    std::copy(node.total.begin(), node.total.end(), run_.begin());
    double empty = 0.0;
    both_children(node, node.n, std::numeric_limits<double>::infinity(), &edge, &empty);  // edge and empty start at 0: no bound
    // Splits that cost more than a known tree cannot be the first best.
    const double known = greedy(node);
    if (known < bound) bound = std::nextafter(known, std::numeric_limits<double>::infinity());
    for (int t = 0; t < node.n; ++t) all += c_.move_weight[node.list[t]];
  }
  for (int i = 0; i < c_.p && r > floor && !poll_.stopped(); ++i) {
    if (c_.copy(i)) continue;
    if (c_.any_categorical && c_.categorical(i)) {
      subset_splits(node, i, bound, root, floor, r, best);
      continue;
    }
    const int* s = node.sorted(i);
    const int* col = c_.column(i);
    cuts_.clear();
    moved_.clear();
    double weight = 0.0;
    for (int t = 1; t < node.n; ++t) {
      weight += c_.move_weight[s[t - 1]];
      if (col[s[t]] != col[s[t - 1]]) {
        cuts_.push_back(t);
        moved_.push_back(weight);
      }
    }
    for (int t = 0; t < node.n; ++t) node.left[node.list[t]] = 0;
    std::fill(run_.begin(), run_.end(), 0);
    int cursor = 0;
    auto move_to = [&](int t) {
      for (; cursor < t; ++cursor) {
        const int* row = c_.row(s[cursor]);
        node.left[s[cursor]] = 1;
        for (int k = 0; k < c_.ndep; ++k) ++run_[row[k]];
      }
      for (; cursor > t; --cursor) {
        const int* row = c_.row(s[cursor - 1]);
        node.left[s[cursor - 1]] = 0;
        for (int k = 0; k < c_.ndep; ++k) --run_[row[k]];
      }
    };
    swept_ = 0;
    bool over = false;
    // Expected risk: both sides' least risks bounded at every cut first.
    const bool bounded = bounds_serve && risk_bounds(node, i);
    if (poll_.stopped()) break;
    const std::int64_t budget = may_cross ? crossing_budget(node, ran_over) : -1;
    const double limit = std::min(r, bound);
    ThresholdSearch search(static_cast<int>(cuts_.size()), limit, risk_rounding(c_.measure));
    auto eval = [&](int j, double below, double left, double right) {
      const int t = cuts_[j];
      move_to(t);
      cut_along(node, i);
      if (root) {
        int pi = i + 1, pv = col[s[t - 1]];
        outputprogress(&pi, &pv);
      }
      ThresholdValue v;
      v.left = left;  // lower bounds from the thresholds around
      v.right = right;
      if (bounded) {  // the side's leaf, or a split no cheaper than its bound
        for (int k = 0; k < c_.width; ++k) rest_[k] = node.total[k] - run_[k];
        const int nh = node.n - t;
        // Not raised to the neighbours' bounds: those hold in real numbers,
        // and rounded risks may fall short of them.
        ThresholdValue b;
        b.left = std::min(risk_.of(run_.data(), t), low_least_[t]);
        b.right = std::min(risk_.of(rest_.data(), nh), high_least_[nh]);
        b.sum = b.left + b.right;
        // Bounds this close to the risk pass over as much as the risk would.
        if (!(b.sum < search.bar_at(j))) return b;
      }
      if (risk_.least(1) > 0.0) {  // with leaves counted: one per class present
        for (int k = 0; k < c_.width; ++k) rest_[k] = node.total[k] - run_[k];
        v.left = std::max(v.left, risk_.classes_floor(run_.data()));
        v.right = std::max(v.right, risk_.classes_floor(rest_.data()));
        if (!(v.left + v.right < below)) {
          v.sum = v.left + v.right;
          return v;
        }
      }
      v.exact = both_children(node, t, below, &v.left, &v.right);
      v.sum = v.left + v.right;
      return v;
    };
    search.set_moves(moved_.data(), all);
    search.set_edge(edge);
    search.reach_past_bar(root || c_.leaf_cost == 0.0);
    const int j = search.run(c_.similarity, eval, [&] {
      if (budget >= 0 && swept_ > budget) return over = true;
      return poll_.tick();
    });
    if (over) {  // near ties: predictor i crossed instead
      ran_over = true;
      if (!cross_predictor(node, i, root, bound, r, best)) break;
      continue;
    }
    if (j >= 0 && search.best_value() < r) {
      r = search.best_value();
      best.predictor = i;
      best.split = col[s[cuts_[j] - 1]];
    }
  }
  best.value = r;
  if (!(r < outer) && !poll_.stopped())
    best.only_bound(outer);
  return best;
}

}  // namespace counter_free
}  // namespace dulmet
