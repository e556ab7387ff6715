#include <algorithm>
#include <limits>
#include <type_traits>

#include "hooks/callbacks.h"
#include "counter_free/depth2.h"
#include "counter_free/pair_count_wide.h"
#include "counter_free/popcount.h"

namespace dulmet {
namespace counter_free {

void PairCounts::resize(const Context& c) {
  wide = wide_pair_counts_available();
  narrow = c.n <= std::numeric_limits<std::uint16_t>::max();
  class0_only = c.width == 2 && c.classes == 2;
  ones.assign(static_cast<std::size_t>(c.p) * c.width, 0);
  onesn.assign(c.p, 0);
  const std::size_t pp = static_cast<std::size_t>(c.p) * c.p;
  auto size = [&](auto& t, bool used) {
    t.cells.assign(used ? pp * (class0_only ? 1 : c.width) : 0, 0);
    t.n.assign(used ? pp : 0, 0);
  };
  size(narrow_table, narrow);
  size(full_table, !narrow);
}

void PairCounts::count(const Context& c, const int* list, int n) {
  if (narrow)
    count_objects<std::uint16_t>(c, list, n);
  else
    count_objects<std::int32_t>(c, list, n);
}

// Counts at the rarer values: of each predictor and of each pair (a, b),
// a < b, by class; the other value combinations follow by difference. Only
// the class cells are counted per object; the object counts are their sums
// over the first response's classes.
template <typename Cell>
void PairCounts::count_objects(const Context& c, const int* list, int n) {
  PairTable<Cell>& table = this->table(Cell{});
  std::vector<Cell>& pairs = table.cells;
  std::vector<Cell>& pairsn = table.n;
  std::fill(ones.begin(), ones.end(), 0);
  std::fill(pairs.begin(), pairs.end(), 0);
  const int W = c.width, p = c.p, K = c.classes;
  if (class0_only) {
    count_two_classes(c, list, n, table);
    return;
  }
  for (int t = 0; t < n; ++t) {
    const int o = list[t];
    const int* row = c.row(o);
    const int* first = c.rare_preds.data() + c.rare_start[o];
    const int* end = c.rare_preds.data() + c.rare_start[o + 1];
    for (int k = 0; k < c.ndep; ++k) {
      const int cell = row[k];
      for (const int* a = first; a != end; ++a) {
        ++ones[*a * W + cell];
        Cell* pc = pairs.data() + static_cast<std::size_t>(*a) * p * W + cell;
        for (const int* b = a + 1; b != end; ++b) ++pc[*b * W];
      }
    }
  }
  for (int a = 0; a < p; ++a) {
    int sum = 0;
    for (int t = 0; t < K; ++t) sum += ones[a * W + t];
    onesn[a] = sum;
    for (int b = a + 1; b < p; ++b) {
      const Cell* pc = pairs.data() + (static_cast<std::size_t>(a) * p + b) * W;
      int both = 0;
      for (int t = 0; t < K; ++t) both += pc[t];
      pairsn[static_cast<std::size_t>(a) * p + b] = static_cast<Cell>(both);
      // Both halves, so that one predictor's pairs lie in one row.
      pairsn[static_cast<std::size_t>(b) * p + a] = static_cast<Cell>(both);
      std::copy(pc, pc + W, pairs.data() + (static_cast<std::size_t>(b) * p + a) * W);
    }
  }
}

// Two classes: class 0 counted in the cells, class 1 in the totals, which
// then become the sum.
template <typename Cell>
void PairCounts::count_two_classes(const Context& c, const int* list, int n,
                                   PairTable<Cell>& table) {
  const int p = c.p;
  std::fill(table.n.begin(), table.n.end(), 0);
  for (int t = 0; t < n; ++t) {
    const int o = list[t];
    const int cell = c.row(o)[0];
    Cell* counted = cell == 0 ? table.cells.data() : table.n.data();
    const int* first = c.rare_preds.data() + c.rare_start[o];
    const int* end = c.rare_preds.data() + c.rare_start[o + 1];
    for (const int* a = first; a != end; ++a) {
      ++ones[*a * 2 + cell];
      Cell* pc = counted + static_cast<std::size_t>(*a) * p;
      for (const int* b = a + 1; b != end; ++b) ++pc[*b];
    }
  }
  for (int a = 0; a < p; ++a) {
    onesn[a] = ones[2 * a] + ones[2 * a + 1];
    for (int b = a + 1; b < p; ++b) {
      const std::size_t ab = static_cast<std::size_t>(a) * p + b;
      const std::size_t ba = static_cast<std::size_t>(b) * p + a;
      const Cell zero = table.cells[ab];
      table.n[ab] = table.n[ba] = static_cast<Cell>(table.n[ab] + zero);
      table.cells[ba] = zero;
    }
  }
}

// The same counts from bit sets of the node's objects (by position in its
// list): one per predictor at its rarer value and one per class cell.
void PairCounts::count_bits(const Context& c, const int* list, int n) {
  const int W = c.width, p = c.p, K = c.classes;
  const std::size_t words = (static_cast<std::size_t>(n) + 63) / 64;
  if (W == 2 && K == 2 && wide) {
    count_wide(c, list, n, words);
    return;
  }
  sets.assign(words * (2 * static_cast<std::size_t>(p) + W), 0);
  std::uint64_t* rare = sets.data();
  std::uint64_t* cells = sets.data() + words * p;
  for (int t = 0; t < n; ++t) {
    const int o = list[t];
    const std::uint64_t bit = std::uint64_t{1} << (t & 63);
    const std::size_t w = static_cast<std::size_t>(t) >> 6;
    for (int k = 0; k < c.ndep; ++k) cells[c.row(o)[k] * words + w] |= bit;
    for (int u = c.rare_start[o]; u < c.rare_start[o + 1]; ++u)
      rare[c.rare_preds[u] * words + w] |= bit;
  }
  if (W == 2 && K == 2) {
    if (narrow)
      two_class_bits<std::uint16_t>(p, words, rare, cells);
    else
      two_class_bits<std::int32_t>(p, words, rare, cells);
  } else if (narrow) {
    count_sets<std::uint16_t>(c, rare, cells, words);
  } else {
    count_sets<std::int32_t>(c, rare, cells, words);
  }
}

template <typename Cell>
DULMET_POPCOUNT_TARGET void PairCounts::count_sets(const Context& c, const std::uint64_t* rare,
                                                   const std::uint64_t* cells,
                                                   std::size_t words) {
  PairTable<Cell>& table = this->table(Cell{});
  const int W = c.width, p = c.p, K = c.classes;
  std::vector<int>& ab = cell_sums;
  ab.resize(W);
  for (int a = 0; a < p; ++a) {
    // A copy's pairs are never read: its splits are never tried.
    if (c.copy(a)) continue;
    const std::uint64_t* xa = rare + a * words;
    for (int cell = 0; cell < W; ++cell) {
      const std::uint64_t* y = cells + cell * words;
      int sum = 0;
      for (std::size_t w = 0; w < words; ++w) sum += __builtin_popcountll(xa[w] & y[w]);
      ones[a * W + cell] = sum;
    }
    int all = 0;
    for (int t = 0; t < K; ++t) all += ones[a * W + t];
    onesn[a] = all;
    for (int b = a + 1; b < p; ++b) {
      if (c.copy(b)) continue;
      const std::uint64_t* xb = rare + b * words;
      std::fill(ab.begin(), ab.end(), 0);
      for (std::size_t w = 0; w < words; ++w) {
        const std::uint64_t both = xa[w] & xb[w];
        if (!both) continue;
        for (int cell = 0; cell < W; ++cell)
          ab[cell] += __builtin_popcountll(both & cells[cell * words + w]);
      }
      int both = 0;
      for (int t = 0; t < K; ++t) both += ab[t];
      table.n[static_cast<std::size_t>(a) * p + b] = static_cast<Cell>(both);
      table.n[static_cast<std::size_t>(b) * p + a] = static_cast<Cell>(both);
      Cell* forth = table.cells.data() + (static_cast<std::size_t>(a) * p + b) * W;
      Cell* back = table.cells.data() + (static_cast<std::size_t>(b) * p + a) * W;
      for (int t = 0; t < W; ++t) forth[t] = back[t] = static_cast<Cell>(ab[t]);
    }
  }
}

// Two classes of one response: each predictor's rare objects of class 0
// are masked once, so a pair costs two counts a word and class 1 follows by
// difference.
template <typename Cell>
DULMET_POPCOUNT_TARGET void PairCounts::two_class_bits(int p, std::size_t words,
                                                       const std::uint64_t* rare,
                                                       const std::uint64_t* class0) {
  PairTable<Cell>& table = this->table(Cell{});
  std::uint64_t* rare0 = sets.data() + words * (static_cast<std::size_t>(p) + 2);
  for (int a = 0; a < p; ++a)
    for (std::size_t w = 0; w < words; ++w) rare0[a * words + w] = rare[a * words + w] & class0[w];
  for (int a = 0; a < p; ++a) {
    const std::uint64_t* xa = rare + a * words;
    const std::uint64_t* xa0 = rare0 + a * words;
    int all = 0, zero = 0;
    for (std::size_t w = 0; w < words; ++w) {
      all += __builtin_popcountll(xa[w]);
      zero += __builtin_popcountll(xa0[w]);
    }
    onesn[a] = all;
    ones[2 * a] = zero;
    ones[2 * a + 1] = all - zero;
    Cell* row_n = table.n.data() + static_cast<std::size_t>(a) * p;
    Cell* row_c = table.cells.data() + static_cast<std::size_t>(a) * p;
    for (int b = a + 1; b < p; ++b) {
      const std::uint64_t* xb = rare + b * words;
      int both = 0, both0 = 0;
      for (std::size_t w = 0; w < words; ++w) {
        both += __builtin_popcountll(xa[w] & xb[w]);
        both0 += __builtin_popcountll(xa0[w] & xb[w]);
      }
      row_n[b] = static_cast<Cell>(both);
      table.n[static_cast<std::size_t>(b) * p + a] = static_cast<Cell>(both);
      row_c[b] = table.cells[static_cast<std::size_t>(b) * p + a] = static_cast<Cell>(both0);
    }
  }
}

// Two classes with wide bit counts: the sets word by word, eight
// predictors side by side in each word.
void PairCounts::count_wide(const Context& c, const int* list, int n, std::size_t words) {
  const int p = c.p;
  const std::size_t stride = (static_cast<std::size_t>(p) + 7) / 8 * 8;
  sets.assign(2 * words * stride + words, 0);
  std::uint64_t* rare = sets.data();
  std::uint64_t* rare0 = rare + words * stride;
  std::uint64_t* class0 = rare0 + words * stride;
  for (int t = 0; t < n; ++t) {
    const int o = list[t];
    const std::uint64_t bit = std::uint64_t{1} << (t & 63);
    std::uint64_t* slice = rare + (static_cast<std::size_t>(t) >> 6) * stride;
    if (c.row(o)[0] == 0) class0[t >> 6] |= bit;
    for (int u = c.rare_start[o]; u < c.rare_start[o + 1]; ++u) slice[c.rare_preds[u]] |= bit;
  }
  for (std::size_t w = 0; w < words; ++w)
    for (std::size_t q = 0; q < stride; ++q)
      rare0[w * stride + q] = rare[w * stride + q] & class0[w];
  if (narrow)
    wide_two_class_rows(p, static_cast<int>(stride), words, rare, rare0, narrow_table.n.data(),
                        narrow_table.cells.data());
  else
    wide_two_class_rows(p, static_cast<int>(stride), words, rare, rare0, full_table.n.data(),
                        full_table.cells.data());
  // A predictor with itself: its own counts.
  for (int a = 0; a < p; ++a) {
    const std::size_t aa = static_cast<std::size_t>(a) * p + a;
    onesn[a] = both(aa);
    ones[2 * a] = both_cell(aa, 2, 0);
    ones[2 * a + 1] = both_cell(aa, 2, 1);
  }
}

// These counts become those of `whole` less the set they held.
void PairCounts::complement(const PairCounts& whole) {
  auto rest = [](auto& part, const auto& all) {
    using Cell = typename std::decay_t<decltype(part)>::value_type;
    for (std::size_t t = 0; t < part.size(); ++t) part[t] = static_cast<Cell>(all[t] - part[t]);
  };
  rest(ones, whole.ones);
  rest(onesn, whole.onesn);
  rest(narrow_table.cells, whole.narrow_table.cells);
  rest(narrow_table.n, whole.narrow_table.n);
  rest(full_table.cells, whole.full_table.cells);
  rest(full_table.n, whole.full_table.n);
}

Depth2TwoValued::Depth2TwoValued(const Context& c, LeafRisk& risk, Poll& poll)
    : c_(c), risk_(risk), poll_(poll), sweep_(c, risk) {
  hardware_popcount_ = popcount_in_hardware();
  flip_.assign(c.flipped.begin(), c.flipped.end());
  usable_.resize(c.p);
  // A copy's splits tie an earlier predictor's: never the first best.
  for (int q = 0; q < c.p; ++q) usable_[q] = c.low[q] != c.high[q] && !c.copy(q);
  side_.resize(c.width);
  part_.resize(c.width);
  wide_scan_ = wide_scan_in_hardware();
  // Misclassification of one response, every object weighing one.
  similar_ = c.measure == 1 && c.ndep == 1 && c.similarity;
}

void Depth2TwoValued::hint_rest_of(const NodeFrame* parent, std::uint64_t visit,
                                   const int* sibling, int sibling_n) {
  hint_parent_ = parent;
  hint_visit_ = visit;
  hint_sibling_ = sibling;
  hint_n_ = sibling_n;
}

// Bit sets cost every pair of predictors a pass over the node's words;
// object by object costs each object's pairs of rare values.
bool Depth2TwoValued::bits_pay(const NodeFrame& node) const {
  if (!hardware_popcount_) return false;
  double by_object = 0.0;
  for (int t = 0; t < node.n; ++t) {
    const double a = c_.rare_start[node.list[t] + 1] - c_.rare_start[node.list[t]];
    by_object += a * a;
  }
  const double words = (node.n + 63) / 64;
  // Wide counts take eight predictors a step, both halves of the table.
  const double lanes = counts_.wide && c_.width == 2 && c_.classes == 2 ? 0.25 : 1.0;
  return lanes * 0.5 * c_.p * c_.p * words * c_.width * 0.5 < 0.5 * by_object * c_.ndep;
}

// The node's counts: by difference when it is the rest of a parent after
// the set counted last, else object by object.
void Depth2TwoValued::count_node(const NodeFrame& node) {
  const bool rest = hint_parent_ && counted_.size() == static_cast<std::size_t>(hint_n_) &&
                    std::equal(counted_.begin(), counted_.end(), hint_sibling_);
  if (rest) {
    if (whole_visit_ != hint_visit_ || whole_.ones.empty()) {
      if (whole_.ones.empty()) whole_.resize(c_);
      if (bits_pay(*hint_parent_))
        whole_.count_bits(c_, hint_parent_->list.data(), hint_parent_->n);
      else
        whole_.count(c_, hint_parent_->list.data(), hint_parent_->n);
      whole_visit_ = hint_visit_;
    }
    counts_.complement(whole_);
  } else if (bits_pay(node)) {
    counts_.count_bits(c_, node.list.data(), node.n);
  } else {
    counts_.count(c_, node.list.data(), node.n);
  }
  counted_.assign(node.list.begin(), node.list.begin() + node.n);
  hint_parent_ = nullptr;
}

namespace {
// Objects with (rare on a) == ra and (rare on b) == rb, from the rare counts.
inline int joint(bool ra, bool rb, int n, int a, int b, int both) {
  if (ra) return rb ? both : a - both;
  return rb ? b - both : n - a - b + both;
}
}  // namespace

// The best leaf-parent tree of one side of predictor i's split.
double Depth2TwoValued::child(Depth1Sweep& sweep, int i, bool high_side, const NodeFrame& node) {
  const int W = c_.width, p = c_.p;
  const int* onesi = counts_.ones.data() + static_cast<std::size_t>(i) * W;
  // The side holds the objects whose rare mark on i equals rare_i.
  const bool rare_i = high_side != static_cast<bool>(c_.flipped[i]);
  const int count = rare_i ? counts_.onesn[i] : node.n - counts_.onesn[i];
  for (int t = 0; t < W; ++t) part_[t] = rare_i ? onesi[t] : node.total[t] - onesi[t];
  if (!sweep.begin(count, part_.data())) return sweep.outcome().value;
  if (c_.measure == 1 && c_.ndep == 1 && no_leaf_penalised(c_.minnodesize)) {
    // In whole errors; with leaves counted, a split must beat the leaf's
    // errors strictly and costs a second leaf.
    const double leaf = risk_.risk_part(sweep.outcome().value);
    const double wrong = misclassified_child(i, rare_i, count, leaf);
    return wrong + risk_.least(wrong < leaf ? 2 : 1);
  }
  for (int q = 0; q < p && sweep.open(); ++q) {
    if (q == i || !usable_[q]) continue;
    const std::size_t iq = static_cast<std::size_t>(i) * p + q;
    // Objects of the side at q's low value: rare mark on q equals flipped[q].
    const bool rare_q = c_.flipped[q];
    const int low =
        joint(rare_i, rare_q, node.n, counts_.onesn[i], counts_.onesn[q], counts_.both(iq));
    if (low == 0 || low == count) continue;
    const int* onesq = counts_.ones.data() + static_cast<std::size_t>(q) * W;
    for (int t = 0; t < W; ++t)
      side_[t] = joint(rare_i, rare_q, node.total[t], onesi[t], onesq[t],
                       counts_.both_cell(iq, W, t));
    sweep.offer(q, c_.low[q], side_.data(), low);
  }
  return sweep.outcome().value;
}

// The same for misclassification of one response without penalties, in
// whole numbers: each split's risk is the objects outside both majorities.
// Two classes: each leaf's risk is its smaller class; branch-free over q.
namespace {
// One side of a split on i, two classes: the counts its best split reads.
template <typename Cell>
struct SideScan {
  const Cell *both_n, *both_c;
  const int *ones_n, *ones_c, *flip, *usable;
  int p, i, count, part0, leaf;
};

template <bool RareI, typename Cell>
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline int fewest_wrong(const SideScan<Cell>& s) {
  int best = s.leaf;
  for (int q = 0; q < s.p; ++q) {
    const int rare_n = RareI ? s.both_n[q] : s.ones_n[q] - s.both_n[q];
    const int rare_0 = RareI ? s.both_c[q] : s.ones_c[2 * q] - s.both_c[q];
    const int f = s.flip[q];
    const int low = f ? rare_n : s.count - rare_n;
    const int l0 = f ? rare_0 : s.part0 - rare_0;
    const int l1 = low - l0, h0 = s.part0 - l0, h1 = s.count - low - h0;
    const int wrong = std::min(l0, l1) + std::min(h0, h1);
    const bool valid = s.usable[q] & (q != s.i) & (low > 0) & (low < s.count);
    best = std::min(best, valid ? wrong : s.leaf);
  }
  return best;
}

template <bool RareI, typename Cell>
int fewest_wrong_plain(const SideScan<Cell>& s) {
  return fewest_wrong<RareI>(s);
}

// The same loop in wider registers where the processor has them.
template <bool RareI, typename Cell>
DULMET_WIDE_SCAN_TARGET int fewest_wrong_wide(const SideScan<Cell>& s) {
  return fewest_wrong<RareI>(s);
}
}  // namespace

template <bool RareI, typename Cell>
int Depth2TwoValued::two_class_child(int i, int count, int leaf) const {
  const std::size_t row = static_cast<std::size_t>(i) * c_.p;
  const PairTable<Cell>& table = counts_.table(Cell{});
  const SideScan<Cell> scan{table.n.data() + row,  table.cells.data() + row,
                            counts_.onesn.data(),  counts_.ones.data(),
                            flip_.data(),          usable_.data(),
                            c_.p,                  i,
                            count,                 part_[0],
                            leaf};
  return wide_scan_ ? fewest_wrong_wide<RareI>(scan) : fewest_wrong_plain<RareI>(scan);
}

double Depth2TwoValued::misclassified_child(int i, bool rare_i, int count, double leaf) {
  const int whole = static_cast<int>(leaf);
  if (counts_.class0_only && counts_.narrow)
    return rare_i ? two_class_child<true, std::uint16_t>(i, count, whole)
                  : two_class_child<false, std::uint16_t>(i, count, whole);
  if (counts_.class0_only)
    return rare_i ? two_class_child<true, std::int32_t>(i, count, whole)
                  : two_class_child<false, std::int32_t>(i, count, whole);
  return counts_.narrow ? many_class_child<std::uint16_t>(i, rare_i, count, whole)
                        : many_class_child<std::int32_t>(i, rare_i, count, whole);
}

template <typename Cell>
int Depth2TwoValued::many_class_child(int i, bool rare_i, int count, int leaf) const {
  const int K = c_.width, p = c_.p;
  const std::size_t row = static_cast<std::size_t>(i) * p;
  const PairTable<Cell>& table = counts_.table(Cell{});
  const Cell* both_n = table.n.data() + row;
  const Cell* both_c = table.cells.data() + row * K;
  const int* ones_n = counts_.onesn.data();
  const int* ones_c = counts_.ones.data();
  int best = leaf;
  for (int q = 0; q < p && best > 0; ++q) {
    if (q == i || !usable_[q]) continue;
    // Objects of the side rare on q, then those at q's low value.
    const int rare_n = rare_i ? both_n[q] : ones_n[q] - both_n[q];
    const int low = c_.flipped[q] ? rare_n : count - rare_n;
    if (low == 0 || low == count) continue;
    int low_major = 0, high_major = 0;
    for (int t = 0; t < K; ++t) {
      const int rare_c = rare_i ? both_c[q * K + t] : ones_c[q * K + t] - both_c[q * K + t];
      const int l = c_.flipped[q] ? rare_c : part_[t] - rare_c;
      low_major = std::max(low_major, l);
      high_major = std::max(high_major, part_[t] - l);
    }
    best = std::min(best, count - low_major - high_major);
  }
  return best;
}

// Objects of the node at predictor q's low value (`high`: at its high
// value), and of those the ones also on side `high_b` of b.
int Depth2TwoValued::side_count(int q, bool high, int n) const {
  const int low = c_.flipped[q] ? counts_.onesn[q] : n - counts_.onesn[q];
  return high ? n - low : low;
}

int Depth2TwoValued::common_count(int a, bool high_a, int b, bool high_b, int n) const {
  if (a == b) return high_a == high_b ? side_count(a, high_a, n) : 0;
  // Rare marks of the two sides: the low side is the rare one when flipped.
  const bool rare_a = high_a != static_cast<bool>(c_.flipped[a]);
  const bool rare_b = high_b != static_cast<bool>(c_.flipped[b]);
  return joint(rare_a, rare_b, n, counts_.onesn[a], counts_.onesn[b],
               counts_.both(static_cast<std::size_t>(a) * c_.p + b));
}

// A lower bound of the best leaf-parent tree of one side of predictor i's
// split, from the sides solved last: with one object less an optimum falls
// by at most one, with one more it never falls.
double Depth2TwoValued::side_floor(int i, bool high_side, int n) {
  if (!similar_) return 0.0;
  double floor = 0.0;
  for (const Known& k : known_) {
    if (k.predictor < 0) continue;
    const int missing = side_count(k.predictor, k.high, n) -
                        common_count(k.predictor, k.high, i, high_side, n);
    floor = std::max(floor, k.value - missing);
  }
  if (faults_) floor = faults_->raised(floor);
  return floor;
}

// The side just solved replaces the older of the two kept.
void Depth2TwoValued::seen(int i, bool high_side, double value) {
  if (!similar_) return;
  known_[next_known_] = Known{i, high_side, value};
  next_known_ ^= 1;
}

Outcome Depth2TwoValued::solve(const NodeFrame& node, double leafrisk, bool root, double floor) {
  Outcome best;
  best.kind = Outcome::exact;
  double r = leafrisk;
  // The tables are p^2 cells a class: an engine that never solves a node
  // this way (an idle worker's) never pays for them.
  if (counts_.ones.empty()) counts_.resize(c_);
  if (r > 0.0) {
    count_node(node);
  } else {
    counted_.clear();
    hint_parent_ = nullptr;
  }
  for (Known& k : known_) k.predictor = -1;
  for (int i = 0; i < c_.p && r > floor; ++i) {
    if (counts_.onesn[i] == 0 || counts_.onesn[i] == node.n) continue;
    if (poll_.tick()) break;
    if (root) {
      int pi = i + 1, pv = c_.low[i];
      outputprogress(&pi, &pv);
    }
    if (c_.copy(i)) continue;
    // Only the best so far prunes, not `bound`: the counts are the cost,
    // the rest of the scan is cheap, and an exact answer is never searched
    // again under a looser bound.
    if (!(side_floor(i, false, node.n) < r)) continue;
    const double low = child(sweep_, i, false, node);
    seen(i, false, low);
    // Risks are not negative: the other child cannot bring the sum back.
    if (!(low < r) || !(low + side_floor(i, true, node.n) < r)) continue;
    const double high = child(sweep_, i, true, node);
    seen(i, true, high);
    const double sum = low + high;
    if (r > sum) {
      r = sum;
      best.predictor = i;
      best.split = c_.low[i];
    }
  }
  best.value = r;
  return best;
}

}  // namespace counter_free
}  // namespace dulmet
