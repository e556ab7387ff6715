#include "counter_free/depth_search.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "hooks/callbacks.h"
#include "counter_free/bound_math.h"
#include "counter_free/caterpillars.h"
#include "search/seams.h"
#include "counter_free/threshold_search.h"
#include "search/tree_record.h"
#include "splits/splits.h"

namespace dulmet {
namespace counter_free {
namespace {
constexpr double kNoBound = std::numeric_limits<double>::infinity();
constexpr unsigned char kLeft = 1, kRight = 0;
}  // namespace

DepthEngine::DepthEngine(const Context& c, std::size_t cache_budget)
    : c_(c),
      risk_(c),
      cache_(cache_budget, c.n, accelerations().two_level_cache_bytes),
      sweep_(c, risk_),
      sorted2_(c, risk_, poll_),
      pairs2_(c, risk_, poll_),
      bits_(c),
      three_(c) {
  for (double w : c.move_weight) max_weight_ = std::max(max_weight_, w);
  faults_ = faults_to_plant();
  sweep_.watch(&poll_);
  pairs2_.plant(&faults_);
  // Every frame exists before the search takes references into them.
  frame(c.maxlevel + 1);
  if (c.two_valued) bits_.reserve(c.maxlevel + 2);
}

DepthEngine::~DepthEngine() { report_applied_faults(faults_.applied); }

NodeFrame& DepthEngine::frame(int level) {
  while (static_cast<int>(frames_.size()) <= level) {
    frames_.push_back(std::make_unique<NodeFrame>());
    sides_.emplace_back();
    sides_.emplace_back();
    side_hash_.push_back(0);
    side_hash_.push_back(0);
    cuts_.emplace_back();
    moved_.emplace_back();
    left_counts_.emplace_back();
    visits_.push_back(0);
    recent_.emplace_back();
    recent_.emplace_back();
    shallow_.push_back(0.0);
    categories_.emplace_back();
    walks_.push_back(std::make_unique<SubsetWalk>(c_));
    unions_.emplace_back();
  }
  return *frames_[level];
}

// The leaf rules, then the solver for the levels left.
// `floor`: a known lower bound of the node's optimum; reaching it ends the search.
Outcome DepthEngine::search_node(int level, int levels, double h, double bound, double floor) {
  const int within = level > 0 ? levels_within(bound) : levels;
  if (within < levels) {
    // Every tree below the bound fits fewer levels; what does not reach
    // below it there says only that no tree of `levels` does either.
    // Never cached by `within`: a bound above `bound` there is none at `levels` (more leaves fit).
    Outcome o = within <= 0 ? leaf_outcome(h) : search_node(level, within, h, bound, floor);
    if (!(o.value < bound) && !poll_.stopped()) o.only_bound(bound);
    return o;
  }
  NodeFrame& f = frame(level);
  if (levels == 1 && c_.two_valued) {
    sweep_.begin(f.n, f.total.data());
    std::vector<int>& lows = sides_[2 * level];
    lows.assign(c_.width, 0);
    for (int q = 0; q < c_.p && sweep_.open(); ++q) {
      if (c_.copy(q)) continue;
      const int* col = c_.column(q);
      std::fill(lows.begin(), lows.end(), 0);
      int nl = 0;
      for (int t = 0; t < f.n; ++t) {
        if (col[f.list[t]] != c_.low[q]) continue;
        ++nl;
        const int* row = c_.row(f.list[t]);
        for (int k = 0; k < c_.ndep; ++k) ++lows[row[k]];
      }
      if (nl > 0 && nl < f.n) sweep_.offer(q, c_.low[q], lows.data(), nl);
    }
    Outcome o = sweep_.outcome();
    o.levels = 1;
    return o;
  }
  if (levels == 1) {
    sweep_.begin(f.n, f.total.data());
    for (int q = 0; q < c_.p && sweep_.open(); ++q) {
      if (c_.copy(q)) continue;
      sweep_.start_predictor(q);
      const int* s = f.sorted(q);
      const int* col = c_.column(q);
      for (int t = 0; t < f.n && sweep_.open(); ++t) sweep_.add(s[t], col[s[t]]);
      sweep_.finish_predictor();
    }
    Outcome o = sweep_.outcome();
    o.levels = 1;
    return o;
  }
  if (levels == 2) {
    // Below a bound of at most 1 only a tree of risk 0 can do (below four
    // leaves' cost, one of at most three leaves): when none exists, the
    // bound itself is the answer.
    if (cheap_refusal(f, bound)) {
      Outcome o;
      o.value = bound;
      o.levels = 2;
      return o;
    }
    const bool root = level == 0 && !quiet_;
    floor = std::max(floor, risk_.classes_floor(f.total.data()));
    Outcome o = c_.two_valued ? pairs2_.solve(f, h, root, floor)
                              : sorted2_.solve(f, h, bound, root, floor);
    o.levels = 2;
    return o;
  }
  return split_levels(level, levels, h, bound, floor);
}

Outcome DepthEngine::solve_node(int level, int levels, double bound) {
  NodeFrame& f = frame(level);
  if (penalised(c_.minnodesize, f.n)) return leaf_outcome(kPenaltyRisk);
  const double h = risk_.of(f.total.data(), f.n);
  if (levels <= 0 || too_few_to_split(c_.minnodesize, f.n) || f.constant(c_) || risk_.very_homogeneous(h, f.n))
    return leaf_outcome(h);
  if (levels == 1) return search_node(level, levels, h, bound);
  // A restricted root is not the root's whole answer: never cached.
  if (level == 0 && range_) return search_node(level, levels, h, bound);
  const std::uint64_t hash = hash_objects(f.list.data(), f.n);
  if (const Outcome* known = find_known(levels, f.list.data(), f.n, hash)) {
    if (known->kind == Outcome::exact || !(known->value < bound)) return *known;
  }
  Outcome o = search_node(level, levels, h, bound);
  if (!poll_.stopped()) keep(levels, f.list.data(), f.n, hash, o);
  return o;
}

// A cached bound of one side of the split being tried, else zero.
// Or, by similarity, from a child of this level solved before: removing an
// object lowers an optimum by at most its weight, adding one never does.
double DepthEngine::lower_bound(int level, unsigned char side, int levels) {
  return faults_.raised(found_bound(level, side, levels));
}

double DepthEngine::found_bound(int level, unsigned char side, int levels) {
  const std::vector<int>& list = sides_[2 * level + side];
  const Outcome* known =
      find_known(levels, list.data(), static_cast<int>(list.size()), side_hash_[2 * level + side]);
  double bound = known ? known->value : 0.0;
  if (!c_.similarity) return bound;
  // The node itself with as many levels: this side lacks the other's objects.
  const double other = static_cast<double>(sides_[2 * level + (side ^ 1)].size());
  const double whole = shallow_[level];
  bound = std::max(bound, whole - other * max_weight_ - skip_margin(c_.measure, whole));
  for (int s = 0; s < 2; ++s) {
    const Solved& m = recent_[2 * level + s];
    if (m.levels != levels || !(m.value > bound)) continue;
    // Objects of m missing here, by a merge of the two ascending lists,
    // given up once too many are missing for the bound to help.
    const double margin = skip_margin(c_.measure, m.value);
    auto similar = [&](std::size_t missing) {
      return m.value - static_cast<double>(missing) * max_weight_ - margin;
    };
    std::size_t missing = 0, u = 0;
    for (int o : m.list) {
      while (u < list.size() && list[u] < o) ++u;
      if (u == list.size() || list[u] != o) {
        ++missing;
        if (!(similar(missing) > bound)) break;
      }
    }
    bound = std::max(bound, similar(missing));
  }
  return bound;
}

// The same bounds from the side's bits: the cache, the node one level
// less, the sides remembered at this level.
double DepthEngine::bits_bound(int level, unsigned char side, int levels, int count, int other) {
  double bound = 0.0;
  const std::uint64_t hash = bits_.hash(level, side, count);
  const std::uint64_t* bits = bits_.side(level, side);
  const std::size_t first = bits_.first(level), last = bits_.last(level);
  if (!shared_) {
    if (const Outcome* known = cache_.find_bits(levels, bits, first, last, count, hash))
      bound = known->value;
  } else {
    Outcome known;
    if (shared_->find_bits(levels, bits, first, last, count, hash, &known)) bound = known.value;
  }
  if (c_.similarity) {
    const double whole = shallow_[level];
    bound = std::max(bound, whole - other * max_weight_ - skip_margin(c_.measure, whole));
    for (int s = 0; s < 2; ++s) {
      const SideBits::Known m = bits_.recent(level, s, side);
      if (m.levels != levels) continue;
      bound = std::max(bound, m.value - m.missing * max_weight_ - skip_margin(c_.measure, m.value));
    }
  }
  return faults_.raised(bound);
}

double DepthEngine::child_bound(double limit, double other) {
  return faults_.lowered(room(limit, other));
}

void DepthEngine::remember(int level, unsigned char side, int levels, double value) {
  Solved& m = recent_[2 * level + side];
  m.list = sides_[2 * level + side];
  m.levels = levels;
  m.value = value;
}

Outcome DepthEngine::child(int level, unsigned char side, int levels, double bound,
                           double floor) {
  const std::vector<int>& list = sides_[2 * level + side];
  const std::uint64_t hash = side_hash_[2 * level + side];
  const int n = static_cast<int>(list.size());
  if (const Outcome* known = find_known(levels, list.data(), n, hash)) {
    if (known->kind == Outcome::exact || !(known->value < bound)) return *known;
  }
  NodeFrame& f = frame(level + 1);
  f.fill_child(c_, frame(level), side);
  if (penalised(c_.minnodesize, f.n)) return leaf_outcome(kPenaltyRisk);
  const double h = risk_.of(f.total.data(), f.n);
  if (too_few_to_split(c_.minnodesize, f.n) || f.constant(c_) || risk_.very_homogeneous(h, f.n))
    return leaf_outcome(h);
  // The hint is for the two-level solver's next node: only when this one
  // is solved there.
  if (levels == 2 && c_.two_valued && levels_within(bound) >= 2) {
    const std::vector<int>& sibling = sides_[2 * level + (side ^ 1)];
    pairs2_.hint_rest_of(&frame(level), visits_[level], sibling.data(),
                         static_cast<int>(sibling.size()));
  }
  Outcome o = search_node(level + 1, levels, h, bound, floor);
  if (!poll_.stopped()) keep(levels, list.data(), n, hash, o);
  return o;
}

// The object lists of the node's two sides as marked, and their hashes;
// returns the left side's size.
int DepthEngine::fill_sides(int level) {
  NodeFrame& f = frame(level);
  std::vector<int>& lefts = sides_[2 * level + kLeft];
  std::vector<int>& rights = sides_[2 * level + kRight];
  lefts.resize(f.n);
  rights.resize(f.n);
  // Every object written to both lists, kept by the one its side advances:
  // no branch on the side.
  int* to_left = lefts.data();
  int* to_right = rights.data();
  for (int u = 0; u < f.n; ++u) {
    const int o = f.list[u];
    const bool is_left = f.left[o] != 0;
    *to_left = o;
    *to_right = o;
    to_left += is_left;
    to_right += !is_left;
  }
  const int n_left = static_cast<int>(to_left - lefts.data());
  lefts.resize(n_left);
  rights.resize(f.n - n_left);
  side_hash_[2 * level + kLeft] = hash_objects(lefts.data(), n_left);
  side_hash_[2 * level + kRight] = hash_objects(rights.data(), f.n - n_left);
  return n_left;
}

// One split of a node with three or more levels left, its side marked:
// each child searched only for trees that can still cost below `limit`.
// The split's risk when exact, else lower bounds of it and of its children.
ThresholdValue DepthEngine::try_split(int level, int levels, int nl, double limit,
                                      double left_known, double right_known,
                                      const int* left_counts) {
  NodeFrame& f = frame(level);
  // With leaves counted and the left side's class counts known, each side
  // costs a leaf per class present: most splits end here, before any
  // object list is made.
  double classes_left = 0.0, classes_right = 0.0;
  if (left_counts && c_.leaf_cost > 0.0) {
    std::vector<int>& rest = rest_counts_;
    rest.resize(c_.width);
    for (int k = 0; k < c_.width; ++k) rest[k] = f.total[k] - left_counts[k];
    classes_left = risk_.classes_floor(left_counts);
    classes_right = risk_.classes_floor(rest.data());
    ThresholdValue v;
    v.left = std::max(left_known, classes_left);
    v.right = std::max(right_known, classes_right);
    v.sum = v.left + v.right;
    if (!(v.sum < limit)) return v;
  }
  fill_sides(level);
  const unsigned char first = f.n - nl <= nl ? kRight : kLeft;
  // Bounds from other thresholds hold up to rounding of the risks.
  left_known -= skip_margin(c_.measure, left_known);
  right_known -= skip_margin(c_.measure, right_known);
  // Two-valued splits come with the same bounds from their sides' bits.
  const bool bounded = c_.two_valued;
  double lb_first = std::max(bounded ? 0.0 : lower_bound(level, first, levels - 1),
                             first == kLeft ? left_known : right_known);
  double lb_second = std::max(bounded ? 0.0 : lower_bound(level, first ^ 1, levels - 1),
                              first == kLeft ? right_known : left_known);
  if (c_.leaf_cost > 0.0 && left_counts) {
    lb_first = std::max(lb_first, first == kLeft ? classes_left : classes_right);
    lb_second = std::max(lb_second, first == kLeft ? classes_right : classes_left);
  } else if (c_.leaf_cost > 0.0) {
    const std::vector<int>& a = sides_[2 * level + first];
    const std::vector<int>& b = sides_[2 * level + (first ^ 1)];
    lb_first = std::max(lb_first, risk_.classes_floor(a.data(), static_cast<int>(a.size())));
    lb_second = std::max(lb_second, risk_.classes_floor(b.data(), static_cast<int>(b.size())));
  }
  ThresholdValue v;
  auto fill = [&](double sum, bool exact) {
    v.sum = sum;
    v.exact = exact;
    v.left = first == kLeft ? lb_first : lb_second;
    v.right = first == kLeft ? lb_second : lb_first;
    return v;
  };
  if (!(lb_first + lb_second < limit)) return fill(lb_first + lb_second, false);
  const bool shared_root = level == 0 && range_ && range_->bound;
  if (shared_root) root_limit_ = limit, root_other_ = lb_second;
  const Outcome a = child(level, first, levels - 1, child_bound(limit, lb_second), lb_first);
  lb_first = a.value;
  if (!poll_.stopped()) remember(level, first, levels - 1, a.value);
  // An exact child may exceed its bound: then the split cannot matter either.
  if (a.kind != Outcome::exact || poll_.stopped() || !(a.value + lb_second < limit))
    return fill(a.value + lb_second, false);
  if (shared_root) root_other_ = a.value;
  const Outcome b = child(level, first ^ 1, levels - 1, child_bound(limit, a.value), lb_second);
  lb_second = b.value;
  if (!poll_.stopped()) remember(level, first ^ 1, levels - 1, b.value);
  return fill(a.value + b.value, b.kind == Outcome::exact && !poll_.stopped());
}

// With leaves counted, a tree below `bound` <= 1 has risk 0 and fewer than
// bound / leaf cost leaves, so one split level fewer than that many leaves
// at most; else (or without leaves counted) no cap.
int DepthEngine::levels_within(double bound) const {
  if (c_.leaf_cost == 0.0 || !(bound <= 1.0)) return std::numeric_limits<int>::max();
  const double most_leaves = std::ceil(bound / c_.leaf_cost) - 1.0;
  return static_cast<int>(most_leaves) - 1;
}

// With leaves counted: a node's best tree one level down has risk 0 and
// m leaves, with m no more than `levels`. Every tree as good has risk 0
// and at most m leaves, so at most m - 1 levels, and so has each of its
// subtrees: one more level adds no candidate and the first best stays.
bool DepthEngine::deep_enough(const Outcome& shallower, int levels) const {
  if (c_.leaf_cost == 0.0 || shallower.kind != Outcome::exact) return false;
  return risk_.risk_part(shallower.value) == 0.0 && shallower.value <= risk_.least(levels);
}

// With leaves counted: the trees below the bound (and the tree one level
// less) that the node's tree one level less does not hold are all
// caterpillars of levels + 1 leaves, and none has risk 0. Every tree as
// good as the one level less is then of fewer levels, and so is every
// subtree of one: the node's answer is that tree's.
bool DepthEngine::no_pure_caterpillar(const NodeFrame& node, int levels, double bound,
                                      const Outcome& shallower) {
  if (c_.leaf_cost == 0.0 || c_.measure != 1 || c_.two_valued || c_.any_categorical) return false;
  if (shallower.kind == Outcome::exact)
    bound = std::min(bound, std::nextafter(shallower.value, kNoBound));
  if (!caterpillars_only(risk_, levels, bound) || !caterpillar_search_pays(c_.p, levels))
    return false;
  return !three_.caterpillar_may_reach_zero(node, levels + 1);
}

bool DepthEngine::cheap_refusal(const NodeFrame& node, double bound) {
  if (c_.leaf_cost == 0.0 || c_.measure != 1 || c_.two_valued || c_.any_categorical) return false;
  // Below a bound of at most 1 only trees of risk 0 count.
  if (!(bound <= 1.0)) return false;
  if (bound <= risk_.least(4)) return !three_.may_reach_zero(node);
  return !three_.two_levels_may_reach_zero(node);
}

// Three or more levels left: every split in order; the first strictly best
// is kept.
Outcome DepthEngine::split_levels(int level, int levels, double h, double bound, double floor) {
  NodeFrame& f = frame(level);
  floor = std::max(floor, risk_.classes_floor(f.total.data()));
  visits_[level] = ++visit_count_;
  // A restricted root: the splits of its range, the bound other searches of
  // the root prove, and the root one level down as the caller found it.
  const RootRange* range = level == 0 ? range_ : nullptr;
  const Outcome shallower = range ? range->shallower : solve_node(level, levels - 1, bound);
  if (poll_.stopped()) return shallower;
  if (!range && deep_enough(shallower, levels)) return shallower;
  if (!range && no_pure_caterpillar(f, levels, bound, shallower)) {
    if (shallower.kind == Outcome::exact && shallower.value < bound) return shallower;
    Outcome o = shallower;
    o.only_bound(bound);
    o.levels = levels;
    return o;
  }
  // Near the root of a shared root's task: idle workers take pieces of the
  // loop; one level further down only when some worker waits for work.
  // Three levels on ordered data: the tree of one level less with each leaf
  // split once more is at hand in a few sweeps, and its value caps the
  // search from the first threshold on, so the first children are searched
  // under a tight bound. Its sum may round apart from the search's sum of
  // the same tree: the cap keeps the margin of the measure.
  double cap = kNoBound;
  if (!range && levels == 3 && !c_.two_valued && shallower.kind == Outcome::exact) {
    shallow_[level] = shallower.value;
    const double known = deepen(level, levels - 1, &shallower);
    if (poll_.stopped()) return shallower;
    cap = std::nextafter(known + skip_margin(c_.measure, known), kNoBound);
  }
  // The split of the tree one level less, searched first: splits ahead of
  // it need only tie it, met again at its own place (its children from the
  // cache), where ties still go to the first.
  if (!range) {
    shallow_[level] = shallower.value;
    double below = std::min(bound, cap);
    if (shallower.kind == Outcome::exact)
      below = std::min(below, std::nextafter(shallower.value, kNoBound));
    if (c_.two_valued) bits_.node(level, f.list.data(), f.n);
    cap = std::min(cap, std::nextafter(early_risk(level, levels, shallower, below), kNoBound));
  }
  const bool shared = board_ && (level == 1 || (level == 2 && board_->idle()));
  const PieceResult scan = shared ? shared_splits(level, levels, h, bound, floor, shallower, cap)
                                  : scan_splits(level, levels, h, bound, floor, shallower, cap);
  Outcome best = scan.best;
  const double r = best.value;
  best.levels = levels;
  // Cut short before any split beat the tree of one level less: that tree
  // is the best admissible one found so far.
  if (poll_.stopped() && shallower.kind == Outcome::exact && !(r < shallower.value))
    return shallower;
  if (!(r < scan.outer) && !poll_.stopped())
    best.only_bound(scan.outer);
  return best;
}

RootShare DepthEngine::root_share() const {
  RootShare share;
  if (range_ && range_->bound) share = RootShare{range_->bound, root_limit_, root_other_};
  return share;
}

PieceResult DepthEngine::scan_splits(int level, int levels, double h, double bound, double floor,
                                     const Outcome& shallower, double cap, NodeJob* job,
                                     int piece) {
  NodeFrame& f = frame(level);
  Outcome best = leaf_outcome(h);
  double r = h;
  // One level less is never better, so its optimum caps the search: the
  // first split of lowest risk costs at most that much.
  double outer = bound;
  const RootRange* range = level == 0 ? range_ : nullptr;
  shallow_[level] = shallower.value;
  if (shallower.kind == Outcome::exact)
    bound = std::min(bound, std::nextafter(shallower.value, kNoBound));
  bound = std::min(bound, cap);
  // The node's own search took its sides' bits before the early split;
  // a root range or a piece of a shared node takes them here.
  if (c_.two_valued && (range || job)) bits_.node(level, f.list.data(), f.n);
  auto progress = [&](int i, int split) {
    if (level != 0 || quiet_) return;
    int pi = i + 1, pv = split;
    outputprogress(&pi, &pv);
  };
  // What the other pieces of a shared loop (root tasks, or a node's
  // pieces) reached caps this one's splits.
  auto shared = [&](double limit) {
    if (job) return std::min(limit, job->reached.limit(piece, 0));
    return range && range->bound ? std::min(limit, range->bound->limit()) : limit;
  };
  auto improved = [&] {
    if (job) job->reached.reach(piece, r);
    else if (range && range->bound) range->bound->achieved(r);
  };
  // A child of a shared root: what other threads reach at the root lowers
  // this node's bound as it goes; the outcome then answers to the lower one.
  const RootShare share = job ? job->root : root_share();
  auto tighten = [&] {
    if (level != 1 || !share.bound) return;
    const double t = room(std::min(share.limit, share.bound->limit()), share.other);
    if (t < bound) bound = t;
    if (t < outer) outer = t;
  };
  int first_q = job ? job->first_predictor[piece] : 0;
  if (job && piece > 0 && faults_.piece_starts_late) {
    ++faults_.applied;
    ++first_q;
  }
  const int last_q = job ? job->first_predictor[piece + 1] : c_.p;
  std::ptrdiff_t offset = 0;  // enumeration index of predictor i's first root split
  for (int i = first_q; i < last_q && r > floor && !poll_.stopped(); ++i) {
    const int* col = c_.column(i);
    tighten();
    if (range) {
      if (offset >= range->last) break;
      offset += root_counts_[i];
      if (offset <= range->first) continue;
    }
    // Its splits tie an earlier predictor's, met first.
    if (c_.copy(i)) continue;
    if (c_.any_categorical && c_.categorical(i)) {
      subset_levels(level, levels, i, std::min(r, bound), floor, r, best);
      continue;
    }
    if (c_.two_valued) {
      const int nl = bits_.split(level, i);
      if (nl == 0 || nl == f.n || poll_.tick()) continue;
      progress(i, c_.low[i]);
      const double limit = shared(std::min(r, bound));
      // Bounds from the sides' bits first: most splits end here, before any
      // object list is made.
      const double left = bits_bound(level, kLeft, levels - 1, nl, f.n - nl);
      const double right = bits_bound(level, kRight, levels - 1, f.n - nl, nl);
      if (!(left + right < limit)) continue;
      bits_.mark(level, f.list.data(), f.n, f.left.data());
      const ThresholdValue v = try_split(level, levels, nl, limit, left, right);
      if (!poll_.stopped()) {
        bits_.remember(level, kLeft, levels - 1, v.left, nl);
        bits_.remember(level, kRight, levels - 1, v.right, f.n - nl);
      }
      if (v.exact && r > v.sum && !poll_.stopped()) {
        r = v.sum;
        best.predictor = i;
        best.split = c_.low[i];
        improved();
      }
      continue;
    }
    const int* s = f.sorted(i);
    // Each level keeps its own thresholds: the children's searches have theirs.
    std::vector<int>& cuts = cuts_[level];
    std::vector<double>& moved = moved_[level];
    cuts.clear();
    moved.clear();
    double weight = 0.0;
    for (int t = 1; t < f.n; ++t) {
      weight += c_.move_weight[s[t - 1]];
      if (col[s[t]] != col[s[t - 1]]) {
        cuts.push_back(t);
        moved.push_back(weight);
      }
    }
    for (int t = 0; t < f.n; ++t) f.left[f.list[t]] = 0;
    int cursor = 0;
    // With leaves counted, the left side's class counts follow the cursor.
    const bool counted = c_.leaf_cost > 0.0;
    // Below a bound that admits at most levels + 1 leaves, only splits with
    // a side of one class can beat the tree one level less.
    const bool caterpillars = counted && caterpillars_only(risk_, levels, shared(std::min(r, bound)));
    std::vector<int>& run = left_counts_[level];
    if (counted) run.assign(c_.width, 0);
    auto eval = [&](int j, double below, double left, double right) {
      const int t = cuts[j];
      for (; cursor < t; ++cursor) {
        f.left[s[cursor]] = kLeft;
        if (counted)
          for (int k = 0; k < c_.ndep; ++k) ++run[c_.row(s[cursor])[k]];
      }
      for (; cursor > t; --cursor) {
        f.left[s[cursor - 1]] = kRight;
        if (counted)
          for (int k = 0; k < c_.ndep; ++k) --run[c_.row(s[cursor - 1])[k]];
      }
      progress(i, col[s[t - 1]]);
      // The split of the tree one level less is met again at its place.
      ThresholdValue skipped;
      if (caterpillars && !(i == shallower.predictor && col[s[t - 1]] == shallower.split) &&
          two_sided(f, levels, shallower.value, run.data(), left, right, skipped))
        return skipped;
      return try_split(level, levels, t, below, left, right, counted ? run.data() : nullptr);
    };
    const double limit = shared(std::min(r, bound));
    const int count = static_cast<int>(cuts.size());
    ThresholdSearch search(count, limit, risk_rounding(c_.measure));
    search.set_moves(moved.data(), weight + c_.move_weight[s[f.n - 1]]);
    search.set_edge(shallower.value);
    search.reach_past_bar(level == 0 || c_.leaf_cost == 0.0);
    if (range) {
      const std::ptrdiff_t first = offset - count;
      search.set_range(static_cast<int>(std::max<std::ptrdiff_t>(range->first - first, 0)),
                       static_cast<int>(std::min<std::ptrdiff_t>(range->last - first, count)));
    }
    const int j = search.run(c_.similarity, eval, [&] { return poll_.tick(); });
    if (j >= 0 && search.best_value() < r && !poll_.stopped()) {
      r = search.best_value();
      best.predictor = i;
      best.split = col[s[cuts[j] - 1]];
      improved();
    }
  }
  best.value = r;
  PieceResult out;
  out.best = best;
  out.outer = outer;
  out.done = true;
  return out;
}

PieceResult DepthEngine::shared_splits(int level, int levels, double h, double bound, double floor,
                                       const Outcome& shallower, double cap) {
  const int pieces = board_->pieces_for(c_.p);
  NodeJob job(pieces, floor);
  job.node = &frame(level);
  job.level = level;
  job.levels = levels;
  job.task = task_;
  job.h = h;
  job.bound = bound;
  job.floor = floor;
  job.shallower = shallower;
  job.cap = cap;
  job.root = root_share();
  job.first_predictor.resize(pieces + 1);
  for (int k = 0; k <= pieces; ++k) job.first_predictor[k] = c_.p * k / pieces;
  // Helpers hold pointers into the job: retired however this call ends.
  struct Posted {
    HelpBoard& board;
    NodeJob& job;
    bool retired = false;
    ~Posted() {
      if (retired) return;
      job.reached.end_all();
      board.retire(&job);
    }
  } posted{*board_, job};
  board_->post(&job);
  for (int k; board_->claim(&job, &k);) {
    run_piece(job, k);
    if (poll_.stopped()) break;  // the task's or the host's stop
  }
  if (poll_.stopped()) job.reached.end_all();
  board_->retire(&job);
  posted.retired = true;
  // A stop a helper heard is heard here too.
  poll_.watch_piece(nullptr);
  const bool stopped = poll_.stopped();
  PieceResult out;
  out.best = leaf_outcome(h);
  out.outer = bound;
  out.done = true;
  for (int k = 0; k < pieces; ++k) {
    const PieceResult& p = job.results[k];
    // A piece ended by an earlier one's reaching the floor cannot matter;
    // after a stop every tree a piece found is admissible.
    if (!p.done || (!stopped && job.reached.is_ended(k))) continue;
    out.outer = std::min(out.outer, p.outer);
    if (p.best.value < out.best.value) out.best = p.best;
  }
  return out;
}

void DepthEngine::run_piece(NodeJob& job, int piece) {
  poll_.watch_piece(job.reached.ended(piece));
  if (!poll_.stopped())
    job.results[piece] =
        scan_splits(job.level, job.levels, job.h, job.bound, job.floor, job.shallower, job.cap, &job,
                    piece);
  poll_.watch_piece(nullptr);
}

void DepthEngine::help(NodeJob& job, int piece) {
  frame(job.level).copy_from(c_, *job.node);
  visits_[job.level] = ++visit_count_;
  poll_.watch_task(nullptr);
  run_piece(job, piece);
}

// The root split of the tree one level less, its children searched with
// one level more: a risk some split reaches, known before the first split
// is tried; infinity when that split does not reach below `bound`.
double DepthEngine::early_risk(int level, int levels, const Outcome& shallower, double bound) {
  if (shallower.kind != Outcome::exact || shallower.predictor < 0) return kNoBound;
  NodeFrame& f = frame(level);
  mark_split(f, shallower.predictor, shallower.split);
  int nl = 0;
  for (int t = 0; t < f.n; ++t) nl += f.left[f.list[t]] == kLeft;
  if (nl == 0 || nl == f.n) return kNoBound;
  const ThresholdValue v = try_split(level, levels, nl, bound, 0.0, 0.0);
  return v.exact && !poll_.stopped() ? v.sum : kNoBound;
}

// Three or more levels left: the subsets of unordered predictor i in
// enumeration order, each tried as a threshold is; a child tree of `levels`
// - 1 split levels has at most 2^(levels - 1) leaves, and so labels.
void DepthEngine::subset_levels(int level, int levels, int i, double bound, double floor,
                                double& r, Outcome& best) {
  NodeFrame& f = frame(level);
  const int* col = c_.column(i);
  const int top = c_.categories[i];
  CategoryCounts& counts = categories_[level];
  counts.reset(c_.width);
  for (int t = 0; t < f.n; ++t) counts.add(category_slot(col[f.list[t]], top), c_.row(f.list[t]), c_.ndep);
  // The sides' bounds, by part: each present category, then the objects
  // that go right under every subset (slot 0) when there are any.
  std::vector<int>& parts = cuts_[level];
  parts.clear();
  for (int slot = 1; slot < kCategorySlots; ++slot)
    if (counts.size(slot) > 0) parts.push_back(slot);
  if (counts.size(0) > 0) parts.push_back(0);
  const bool unions = bound_unions(level, levels, i, parts);
  if (poll_.stopped()) return;
  SubsetBounds& sides = unions_[level];
  const auto every = static_cast<std::uint32_t>((std::uint64_t{1} << parts.size()) - 1);
  auto side_mask = [&](std::uint32_t index) {
    std::uint32_t mask = 0;
    for (std::size_t k = 0; k < parts.size(); ++k)
      if (parts[k] > 0 && ((index >> (parts[k] - 1)) & 1u)) mask |= std::uint32_t{1} << k;
    return mask;
  };
  SubsetWalk& walk = *walks_[level];
  walk.prepare(counts, levels - 1 >= 6 ? 64 : 1 << (levels - 1), c_.alone[i]);
  walk.run(
      [&](std::uint32_t index, int nl, const int*) {
        if (poll_.tick()) return false;
        const int split = static_cast<int>(index);
        for (int t = 0; t < f.n; ++t)
          f.left[f.list[t]] = category_left(col[f.list[t]], split) ? kLeft : kRight;
        if (level == 0 && !quiet_) {
          int pi = i + 1, pv = split;
          outputprogress(&pi, &pv);
        }
        const std::uint32_t left = unions ? side_mask(index) : 0;
        const double left_known = unions ? faults_.raised_union(sides.least(left)) : 0.0;
        const double right_known = unions ? faults_.raised_union(sides.least(every & ~left)) : 0.0;
        const ThresholdValue v =
            try_split(level, levels, nl, std::min(r, bound), left_known, right_known);
        if (unions && !poll_.stopped()) {
          sides.learn(left, v.left);
          sides.learn(every & ~left, v.right);
        }
        if (v.exact && r > v.sum && !poll_.stopped()) {
          r = v.sum;
          best.predictor = i;
          best.split = split;
        }
        return !poll_.stopped() && r > floor;
      },
      [&] { return std::min(r, bound); });
}

// Readies the bounds of subset splits' sides from each part's optimum
// alone and of each two together, where they hold (see SubsetBounds):
// false where they do not.
bool DepthEngine::bound_unions(int level, int levels, int i, const std::vector<int>& parts) {
  if (!c_.similarity || c_.leaf_cost > 0.0 || parts.size() < 3) return false;
  NodeFrame& f = frame(level);
  const int* col = c_.column(i);
  const int top = c_.categories[i];
  SubsetBounds& sides = unions_[level];
  sides.reset(static_cast<int>(parts.size()));
  for (std::size_t k = 0; k < parts.size(); ++k) {
    for (int t = 0; t < f.n; ++t)
      f.left[f.list[t]] = category_slot(col[f.list[t]], top) == parts[k] ? kLeft : kRight;
    fill_sides(level);
    const Outcome o = child(level, kLeft, levels - 1, kNoBound, 0.0);
    if (poll_.stopped()) return false;
    sides.set_alone(static_cast<int>(k), o.value);
  }
  if (!sides.pairs()) return true;
  for (std::size_t a = 0; a < parts.size(); ++a)
    for (std::size_t b = a + 1; b < parts.size(); ++b) {
      for (int t = 0; t < f.n; ++t) {
        const int slot = category_slot(col[f.list[t]], top);
        f.left[f.list[t]] = slot == parts[a] || slot == parts[b] ? kLeft : kRight;
      }
      fill_sides(level);
      const Outcome o = child(level, kLeft, levels - 1, kNoBound, 0.0);
      if (poll_.stopped()) return false;
      sides.set_pair(static_cast<int>(a), static_cast<int>(b), o.value);
    }
  return true;
}

// A threshold at a node where only caterpillar splits matter, its left
// side's class counts `left_counts`: true, with lower bounds of it and of
// its sides in `v`, when both sides hold two classes or more and it need
// not be tried; false when a side holds one class.
bool DepthEngine::two_sided(const NodeFrame& f, int levels, double shallower,
                            const int* left_counts, double left_known, double right_known,
                            ThresholdValue& v) {
  std::vector<int>& rest = rest_counts_;
  rest.resize(c_.width);
  for (int k = 0; k < c_.width; ++k) rest[k] = f.total[k] - left_counts[k];
  const double two = risk_.least(2);
  const double left = risk_.classes_floor(left_counts), right = risk_.classes_floor(rest.data());
  if (left < two || right < two) return false;
  v.left = std::max(left_known, left);
  v.right = std::max(right_known, right);
  v.sum = two_sided_floor(risk_, levels, shallower, v.left + v.right);
  v.exact = false;
  return true;
}

void DepthEngine::mark_split(NodeFrame& node, int predictor, int split) {
  const int* col = c_.column(predictor);
  if (c_.any_categorical && c_.categorical(predictor)) {
    for (int t = 0; t < node.n; ++t)
      node.left[node.list[t]] = category_left(col[node.list[t]], split) ? kLeft : kRight;
    return;
  }
  for (int t = 0; t < node.n; ++t) node.left[node.list[t]] = col[node.list[t]] <= split;
}

std::vector<RootSplit> root_splits(const Context& c) {
  std::vector<RootSplit> splits;
  if (c.two_valued) {  // no value orders: one split where a predictor takes both values
    for (int q = 0; q < c.p; ++q)
      if (c.low[q] != c.high[q]) splits.push_back({q, c.low[q]});
    return splits;
  }
  for (int q = 0; q < c.p; ++q) {
    const int* s = c.sorted(q);
    const int* col = c.column(q);
    for (int t = 1; t < c.n; ++t)
      if (col[s[t]] != col[s[t - 1]]) splits.push_back({q, col[s[t - 1]]});
  }
  return splits;
}

Outcome DepthEngine::solve_root(int levels, double bound, const RootRange* range) {
  if (range && root_counts_.empty()) {
    root_counts_.assign(c_.p, 0);
    for (const RootSplit& split : root_splits(c_)) ++root_counts_[split.predictor];
  }
  // Frame 0 only ever holds the root: filled once for the many root tasks.
  if (!range || !root_filled_) frame(0).fill_root(c_);
  root_filled_ = true;
  range_ = range;
  const Outcome o = solve_node(0, levels, bound);
  range_ = nullptr;
  return o;
}

double DepthEngine::root_floor() {
  frame(0).fill_root(c_);
  root_filled_ = true;
  return risk_.classes_floor(frame(0).total.data());
}

void DepthEngine::write_root(double* record, const Outcome& root) {
  frame(0).fill_root(c_);
  poll_.hold();
  write_tree(0, c_.maxlevel, record, (std::ptrdiff_t{1} << c_.maxlevel) - 1, &root);
}

void DepthEngine::write_limit_tree(int k, double* trees, const std::vector<Outcome>& roots) {
  frame(0).fill_root(c_);
  poll_.hold();
  const int limits = static_cast<int>(roots.size());
  write_limit(0, k, trees + (k - 1), limits, 0, &roots);
}

const Outcome* DepthEngine::find_known(int levels, const int* list, int n, std::uint64_t hash) {
  if (!shared_) return cache_.find(levels, list, n, hash);
  return shared_->find(levels, list, n, hash, &shared_copy_) ? &shared_copy_ : nullptr;
}

void DepthEngine::keep(int levels, const int* list, int n, std::uint64_t hash, const Outcome& o) {
  if (shared_) shared_->store(levels, list, n, hash, o);
  else cache_.store(levels, list, n, hash, o);
}

double DepthEngine::deepened(int levels, const Outcome& root) {
  frame(0).fill_root(c_);
  return deepen(0, levels - 1, &root);
}

// Each node of the tree found within `levels` as that search has it; each
// leaf with its best single split, or as a leaf.
double DepthEngine::deepen(int level, int levels, const Outcome* known) {
  const Outcome o = known ? *known : solve_node(level, levels, kNoBound);
  if (o.predictor < 0) return solve_node(level, 1, kNoBound).value;
  NodeFrame& f = frame(level);
  mark_split(f, o.predictor, o.split);
  frame(level + 1).fill_child(c_, f, kLeft);
  const double left = deepen(level + 1, levels - 1, nullptr);
  frame(level + 1).fill_child(c_, f, kRight);
  return left + deepen(level + 1, levels - 1, nullptr);
}

void DepthEngine::run_quietly(const std::atomic<bool>* stop) {
  quiet_ = true;
  poll_.watch(stop);
}

}  // namespace counter_free
}  // namespace dulmet
