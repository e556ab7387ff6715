#include "counter_free/squares_search.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "hooks/callbacks.h"
#include "counter_free/bound_math.h"
#include "counter_free/squares_leaf.h"
#include "counter_free/squares_root_pool.h"
#include "search/failure.h"
#include "search/seams.h"
#include "search/state.h"
#include "search/tree_record.h"

namespace dulmet {
namespace counter_free {
namespace {
constexpr double kNoBound = std::numeric_limits<double>::infinity();
constexpr unsigned char kLeft = 1, kRight = 0;
}  // namespace

// A computed optimum is within 1.2 roundings of the true one, so a child
// over more objects costs at most 3.4 roundings less than one over fewer.
SquaresEngine::SquaresEngine(const SquaresData& d, std::size_t cache_budget)
    : d_(d), cache_(cache_budget, d.n), leaf_parent_(d), slack_(5.0 * d.rounding) {
  // Pair sums cost p^2 cells of 1 + 2 ndep doubles per node solved, p the
  // predictors weighed.
  const double weighed = static_cast<double>(d.weighed.size());
  const double cells = weighed * weighed * (1 + 2 * d.ndep);
  if (d.two_valued && d.exact && cells * sizeof(double) <= 64.0 * (1 << 20))
    pairs_ = std::make_unique<SquaresPairs>(d);
  else if (SquaresLeafPair::fits(d))
    leaf_pair_ = std::make_unique<SquaresLeafPair>(d);
  faults_ = faults_to_plant();
  leaf_parent_.plant(faults_.lower_bound_excess);
  if (leaf_pair_) leaf_pair_->plant(faults_.lower_bound_excess);
  if (pairs_) pairs_->plant(faults_.lower_bound_excess);
  leaf_parent_.watch(&poll_);
  for (int level = 0; level <= d.maxlevel + 1; ++level) {
    frames_.push_back(std::make_unique<SquaresFrame>());
    sides_.emplace_back();
    sides_.emplace_back();
    side_hash_.push_back(0);
    side_hash_.push_back(0);
    cuts_.emplace_back();
    if (d.any_categorical) subsets_.push_back(std::make_unique<SquaresSubsets>(d));
  }
}

SquaresEngine::~SquaresEngine() {
  report_applied_faults(faults_.applied + leaf_parent_.applied());
}

// The leaf rules, the cache, then the solver for the levels left; the
// frame of `level` holds the node.
Outcome SquaresEngine::solve_node(int level, int levels, double bound) {
  SquaresFrame& f = frame(level);
  if (penalised(d_.minnodesize, f.n)) return leaf_outcome(kPenaltyRisk);
  const double h = squares_of_list(d_, f.list.data(), f.n);
  if (levels <= 0 || too_few_to_split(d_.minnodesize, f.n) || f.constant(d_) || squares_homogeneous(d_, h, f.n))
    return leaf_outcome(h);
  if (levels == 1) return leaf_parent_.solve(f, h, bound);
  const std::uint64_t hash = hash_objects(f.list.data(), f.n);
  Outcome known;
  if (find_known(levels, f.list.data(), f.n, hash, &known)) {
    if (known.kind == Outcome::exact || !(known.value < bound)) return known;
  }
  const Outcome o = levels == 2 && pairs_ ? pairs_->solve(f, h, bound) : split_levels(level, levels, h, bound);
  if (!poll_.stopped()) store_known(levels, f.list.data(), f.n, hash, o);
  return o;
}

bool SquaresEngine::find_known(int levels, const int* list, int n, std::uint64_t hash,
                               Outcome* out) const {
  if (shared_) return shared_->find(levels, list, n, hash, out);
  const Outcome* known = cache_.find(levels, list, n, hash);
  if (known) *out = *known;
  return known != nullptr;
}

void SquaresEngine::store_known(int levels, const int* list, int n, std::uint64_t hash,
                                const Outcome& o) {
  if (shared_)
    shared_->store(levels, list, n, hash, o);
  else
    cache_.store(levels, list, n, hash, o);
}

// A cached bound of one side of the split being tried, else the floor.
double SquaresEngine::known_bound(int level, unsigned char side, int levels) {
  const std::vector<int>& list = sides_[2 * level + side];
  Outcome known;
  const bool found = levels >= 2 && find_known(levels, list.data(), static_cast<int>(list.size()),
                                               side_hash_[2 * level + side], &known);
  const double bound = found ? known.value : d_.floor;
  return faults_.raised(bound);
}

double SquaresEngine::child_bound(double limit, double other) {
  return faults_.lowered(room(limit, other));
}

Outcome SquaresEngine::child(int level, unsigned char side, int levels, double bound) {
  // A two-level node on two-valued data is solved from its object list.
  frame(level + 1).fill_child(d_, frame(level), side, !(levels == 2 && pairs_));
  if (carry_.level == level + 1) carry_.side = side;
  const Outcome o = solve_node(level + 1, levels, bound);
  carry_.side = -1;
  return o;
}

void SquaresEngine::carry_place(int slot, int a, int b, double left_high, double right_high) {
  carry_.slot = slot;
  carry_.from[kLeft] = a;  // the left child at a is within this one's
  carry_.from[kRight] = b;
  carry_.high[kLeft] = left_high;
  carry_.high[kRight] = right_high;
}

// One split of a node with two or more levels left, its sides marked: each
// child searched only for trees that can still cost below `limit`, the
// child with fewer objects first.
SquaresSplit SquaresEngine::try_split(int level, int levels, int nl, double limit,
                                      double left_known, double right_known, bool alone) {
  SquaresFrame& f = frame(level);
  if (levels - 1 >= 2) {  // only subtrees of two or more levels are cached
    std::vector<int>& lefts = sides_[2 * level + kLeft];
    std::vector<int>& rights = sides_[2 * level + kRight];
    lefts.clear();
    rights.clear();
    for (int u = 0; u < f.n; ++u) (f.left[f.list[u]] ? lefts : rights).push_back(f.list[u]);
    side_hash_[2 * level + kLeft] = hash_objects(lefts.data(), nl);
    side_hash_[2 * level + kRight] = hash_objects(rights.data(), f.n - nl);
  }
  const unsigned char first = f.n - nl <= nl ? kRight : kLeft;
  double lb_first = std::max(known_bound(level, first, levels - 1),
                             first == kLeft ? left_known : right_known);
  double lb_second = std::max(known_bound(level, first ^ 1, levels - 1),
                              first == kLeft ? right_known : left_known);
  SquaresSplit v;
  auto fill = [&](double sum, bool exact) {
    v.sum = sum;
    v.exact = exact;
    v.left = first == kLeft ? lb_first : lb_second;
    v.right = first == kLeft ? lb_second : lb_first;
    return v;
  };
  if (!(lb_first + lb_second < limit)) return fill(lb_first + lb_second, false);
  // Where ranges of thresholds are passed over, the children are solved
  // exactly: a child's optimum bounds the thresholds around it far better
  // than the bound it was searched under, and a leaf parent costs one sweep
  // whatever its bound.
  const bool exactly = d_.monotone;
  auto bound_of = [&](double other) { return exactly ? kNoBound : child_bound(limit, other); };
  const bool parts = levels == 3 && pairs_;  // two-level children from the parent's sums
  if (parts) pairs_->start_parts();
  // Children that are parents of leaves come from one sweep of the node.
  const bool paired = levels == 2 && leaf_pair_;
  if (paired) leaf_pair_->sweep(f);
  auto child_of = [&](unsigned char side, double bound) {
    return paired ? leaf_pair_->solve(side, bound) : child(level, side, levels - 1, bound);
  };
  const Outcome a = child_of(first, bound_of(lb_second));
  lb_first = a.value;
  if (a.kind != Outcome::exact || poll_.stopped()) return fill(lb_first + lb_second, false);
  // A lone threshold whose first child rules it out needs no second one.
  if (alone && !(lb_first + lb_second < limit)) return fill(lb_first + lb_second, false);
  if (parts) pairs_->next_is_rest();
  const Outcome b = child_of(first ^ 1, bound_of(a.value));
  if (parts) pairs_->start_parts();
  lb_second = b.value;
  const double left = first == kLeft ? a.value : b.value;
  const double right = first == kLeft ? b.value : a.value;
  v.first = a.value;
  return fill(left + right, b.kind == Outcome::exact && !poll_.stopped());
}

// Predictor i's thresholds at the node of `level` (marked on its frame),
// each split searched for a risk below `limit`: the first best.
SquaresEngine::PredictorBest SquaresEngine::search_predictor(int level, int levels, int i,
                                                             double limit,
                                                             const std::atomic<double>* reached,
                                                             int lo, int hi) {
  if (d_.categorical(i)) return search_subsets(level, levels, i, limit);
  SquaresFrame& f = frame(level);
  const int* col = d_.column(i);
  const int* s = f.sorted(i);
  std::vector<int>& cuts = cuts_[level];
  cuts.clear();
  for (int t = 1; t < f.n; ++t)
    if (col[s[t]] != col[s[t - 1]]) cuts.push_back(t);
  for (int t = 0; t < f.n; ++t) f.left[f.list[t]] = kRight;
  int cursor = 0;
  if (hi < 0 || hi > static_cast<int>(cuts.size())) hi = static_cast<int>(cuts.size());
  // Thresholds lo..hi-1 alone: the splits beyond them count as unknown
  // (the floor) where the search bounds a range by its ends.
  SquaresThresholds search(std::max(0, hi - lo), limit, slack_, d_.floor, reached);
  // Two-level nodes carry what each predictor split a child at one
  // threshold into the thresholds beside it.
  const bool carried = levels == 2 && leaf_pair_ && d_.monotone;
  if (carried) leaf_pair_->start(search.slots());
  // Three-level nodes do the same one level up, for their two-level children.
  const bool carried_up = levels == 3 && leaf_pair_ && d_.monotone;
  if (carried_up) {
    carry_.level = level + 1;
    carry_.slots = search.slots();
    carry_.slot = -1;
    carry_.lows.assign(static_cast<std::size_t>(carry_.slots) * 2 * d_.p,
                       std::numeric_limits<double>::quiet_NaN());
  }
  // A child's optimum at evaluated slot k (infinite where unknown): it
  // bounds from above that side's at every threshold where it holds fewer.
  auto high = [&](int k, bool left_side) {
    const SquaresSplit& v = search.known(k);
    const bool inner = k > 0 && k < search.slots() - 1;
    return inner && v.exact ? (left_side ? v.left : v.right) : kNoBound;
  };
  auto eval = [&](int j, double below, double left, double right) {
    const int t = cuts[lo + j];
    for (; cursor < t; ++cursor) f.left[s[cursor]] = kLeft;
    for (; cursor > t; --cursor) f.left[s[cursor - 1]] = kRight;
    if (carried || carried_up) {
      const auto around = search.around();
      const double left_high = high(around.b, true), right_high = high(around.a, false);
      if (carried) leaf_pair_->place(j + 1, around.a, around.b, left_high, right_high);
      if (carried_up) carry_place(j + 1, around.a, around.b, left_high, right_high);
    }
    if (level == 0 && !worker_) {
      int pi = i + 1, pv = col[s[t - 1]];
      outputprogress(&pi, &pv);
    }
    return try_split(level, levels, t, below, left, right, hi - lo == 1);
  };
  PredictorBest b;
  b.predictor = i;
  b.cut = search.run(d_.monotone, eval, [&] { return poll_.tick(); });
  if (carried_up) carry_.level = -1;
  if (b.cut < 0) return b;
  b.cut += lo;
  b.value = search.best_value();
  b.first = search.best_split().first;
  b.split = col[s[cuts[b.cut] - 1]];
  return b;
}

SquaresEngine::PredictorBest SquaresEngine::root_predictor(int levels, int i, int lo, int hi,
                                                           double limit,
                                                           const std::atomic<double>* reached) {
  if (!root_ready_) {
    frame(0).fill_root(d_);
    root_ready_ = true;
  }
  if (levels == 3 && pairs_) pairs_->hold_whole(frame(0));
  return search_predictor(0, levels, i, limit, reached, lo, hi);
}

// The root split of `shallower` weighed with `levels`: its risk when below
// `limit`, else infinity.
double SquaresEngine::root_seed(int levels, const Outcome& shallower, double limit) {
  const double none = kNoBound;
  if (shallower.kind != Outcome::exact || shallower.predictor < 0) return none;
  SquaresFrame& f = frame(0);
  const int i = shallower.predictor;
  const int* col = d_.column(i);
  int nl = 0;
  for (int t = 0; t < f.n; ++t) nl += d_.goes_left(i, col[f.list[t]], shallower.split);
  if (nl == 0 || nl == f.n) return none;
  f.mark(d_, i, shallower.split);
  const SquaresSplit v = try_split(0, levels, nl, limit, d_.floor, d_.floor);
  return v.exact && v.sum < limit && !poll_.stopped() ? v.sum : none;
}

// Two or more levels left: every split in order; the first strictly best
// is kept.
Outcome SquaresEngine::split_levels(int level, int levels, double h, double bound) {
  SquaresFrame& f = frame(level);
  Outcome best = leaf_outcome(h);
  best.levels = levels;
  double r = h, first = 0.0;
  const double outer = bound;
  // One level less is never better, so its optimum caps the search.
  const Outcome shallower = solve_node(level, levels - 1, bound);
  if (poll_.stopped()) return shallower;
  if (shallower.kind == Outcome::exact)
    bound = std::min(bound, std::nextafter(shallower.value, kNoBound));
  if (levels == 3 && pairs_) pairs_->hold_whole(f);
  if (levels == 2 && leaf_pair_) leaf_pair_->hold(f);
  // A child of a three-level node's search: what its predictors reached
  // on a neighbouring threshold's child, and an upper bound of its optimum.
  // Computed two-level optima lie within half the slack of the true ones.
  const double* taught = nullptr;
  double* mine = nullptr;
  double ceiling = kNoBound;
  if (levels == 2 && carry_.level == level && carry_.side >= 0 && carry_.slot >= 0 &&
      carry_.slot < carry_.slots) {
    const int side = carry_.side;
    const std::size_t width = static_cast<std::size_t>(d_.p);
    mine = &carry_.lows[(static_cast<std::size_t>(carry_.slot) * 2 + side) * width];
    const int from = carry_.from[side];
    if (from >= 0 && from < carry_.slots)
      taught = &carry_.lows[(static_cast<std::size_t>(from) * 2 + side) * width];
    if (carry_.high[side] < kNoBound) ceiling = carry_.high[side] + slack_;
    carry_.side = -1;
  }
  if (ceiling < kNoBound) bound = std::min(bound, std::nextafter(ceiling, kNoBound));
  // The root's predictors on the pool's threads, else one after another.
  const bool shared = level == 0 && pool_ && levels >= kLeastSharedLevels;
  for (int i = 0; i < (shared ? 1 : d_.p) && !poll_.stopped(); ++i) {
    if (!shared && d_.copy(i)) {
      if (mine) mine[i] = std::numeric_limits<double>::quiet_NaN();
      continue;
    }
    const double limit = std::min(r, bound);
    if (taught && taught[i] - slack_ > limit) {
      // Every split by i costs more than a risk this node reaches anyway.
      mine[i] = taught[i] - slack_;
      continue;
    }
    const PredictorBest b = shared ? pool_->solve(levels, limit, shallower,
                                                  root_seed(levels, shallower, limit), poll_)
                                   : search_predictor(level, levels, i, limit);
    // No split by i costs below the limit, or its best costs b.value; the
    // node split by i alone is never better than its optimum one level down.
    if (mine)
      mine[i] = poll_.stopped() ? std::numeric_limits<double>::quiet_NaN()
                                : std::min(shallower.value, b.cut >= 0 ? b.value : limit);
    if (b.cut >= 0 && b.value < r && !poll_.stopped()) {
      first = b.first;
      r = b.value;
      best.predictor = b.predictor;
      best.split = b.split;
    }
  }
  // The first best split is the literal search's choice when its first
  // child alone stays below it, as it does unless a risk rounds below zero.
  if (best.predictor >= 0 && first > r) throw OutOfOrderRisk{};
  best.value = r;
  // Cut short before any split beat the tree of one level less: that tree
  // is the best admissible one found so far.
  if (poll_.stopped() && shallower.kind == Outcome::exact && !(r < shallower.value))
    return shallower;
  if (!(r < outer) && !poll_.stopped())
    best.only_bound(outer);
  return best;
}

bool run_squares(SearchKind kind, double* risks, double* treebuf, int threads) {
  bool served = true;
  // A stop the host asks for unwinds to here; memory that cannot be had
  // sends the request back to the counter-mode search.
  at_c_boundary([&] {
    try {
      SquaresData d;
      build_squares(d);
      if (!d.finite) {
        served = false;
        return;
      }
      const std::size_t budget = accelerations().cache_budget_bytes;
      SquaresEngine engine(d, budget);
      std::unique_ptr<SharedCache> shared;
      std::unique_ptr<SquaresRootPool> pool;
      // The root's tasks are cut from its thresholds: unordered predictors
      // run the one search.
      if (threads > 1 && d.maxlevel >= kLeastSharedLevels && d.p > 1 && !d.any_categorical) {
        shared = std::make_unique<SharedCache>(budget, d.n, threads);
        pool = std::make_unique<SquaresRootPool>(d, shared.get(), threads);
        engine.share_cache(shared.get());
        engine.share_root(pool.get());
      }
      switch (kind) {
        case SearchKind::depth_plain: risks[0] = engine.risk(d.maxlevel); break;
        case SearchKind::depth_tree: risks[0] = engine.tree(treebuf); break;
        case SearchKind::depth_all: engine.all(risks, nullptr); break;
        default: engine.all(risks, treebuf); break;
      }
    } catch (const std::bad_alloc&) {
      served = false;
    } catch (const OutOfOrderRisk&) {
      served = false;
    }
  });
  return served;
}

}  // namespace counter_free
}  // namespace dulmet
