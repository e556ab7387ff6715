/*
 * Finds optimal depth-limited trees by recursion over object sets, one reusable frame per level.
 * solve_node starts from a filled frame, applies the leaf rules and consults the cache;
 * search_node picks the solver for the levels left, and split_levels recurses through child, which
 * fills the next frame only when the cache cannot answer. Upper bounds go down, and exact values
 * or lower bounds come back. The search keeps no tree: the writers solve each node again, mark its
 * split and descend. Once polling reports a stop, results are no longer cached.
 */
#include "pruned/depth_engine.h"

#include <algorithm>
#include <limits>

#include "hooks/callbacks.h"
#include "pruned/bound_math.h"
#include "search/tree_record.h"

namespace dulmet {
namespace pruned {
namespace {
constexpr double kNoBound = std::numeric_limits<double>::infinity();
// These values serve both as the marks in NodeFrame::left and as the offset into sides_ and
// side_hash_, where a level's right list comes first.
constexpr unsigned char kLeft = 1, kRight = 0;

Outcome leaf_outcome(double value) {
  Outcome o;
  o.kind = Outcome::exact;
  o.value = value;
  return o;
}
}  // namespace

DepthEngine::DepthEngine(const Context& c, std::size_t cache_budget)
    : c_(c),
      risk_(c),
      cache_(cache_budget),
      sweep_(c, risk_),
      sorted2_(c, risk_, poll_),
      pairs2_(c, risk_, poll_) {
  // Every frame exists before the search takes references into them.
  frame(c.maxlevel + 1);
}

// Frames sit behind pointers, so references to them survive growth. The lists in sides_ move when
// that vector grows, so a reference to one must be taken after the deepest frame needed exists.
NodeFrame& DepthEngine::frame(int level) {
  while (static_cast<int>(frames_.size()) <= level) {
    frames_.push_back(std::make_unique<NodeFrame>());
    sides_.emplace_back();
    sides_.emplace_back();
    side_hash_.push_back(0);
    side_hash_.push_back(0);
  }
  return *frames_[level];
}

// The leaf rules, then the solver for the levels left.
Outcome DepthEngine::search_node(int level, int levels, double h, double bound) {
  NodeFrame& f = frame(level);
  if (levels == 1) {
    sweep_.begin(f.n, f.total.data());
    for (int q = 0; q < c_.p && sweep_.open(); ++q) {
      sweep_.start_predictor(q);
      const int* s = f.sorted(q);
      const int* col = c_.column(q);
      for (int t = 0; t < f.n && sweep_.open(); ++t) sweep_.add(s[t], col[s[t]]);
    }
    return sweep_.outcome();
  }
  if (levels == 2) {
    return c_.two_valued ? pairs2_.solve(f, h, bound, level == 0)
                         : sorted2_.solve(f, h, bound, level == 0);
  }
  return split_levels(level, levels, h, bound);
}

Outcome DepthEngine::solve_node(int level, int levels, double bound) {
  NodeFrame& f = frame(level);
  if (f.n < c_.minnodesize) return leaf_outcome(kPenaltyRisk);
  const double h = risk_.of(f.total.data(), f.n);
  // At exactly minnodesize objects, any split would leave a side below the minimum, so the node
  // stays a leaf.
  if (levels <= 0 || f.n == c_.minnodesize || f.constant(c_) || risk_.very_homogeneous(h, f.n))
    return leaf_outcome(h);
  if (levels == 1) return search_node(level, levels, h, bound);
  const std::uint64_t hash = hash_objects(f.list.data(), f.n);
  if (const Outcome* known = cache_.find(levels, f.list.data(), f.n, hash)) {
    // A cached lower bound answers only a request it already defeats: 5 settles a bound of 4, but
    // under a bound of 8 the node must be searched.
    if (known->kind == Outcome::exact || !(known->value < bound)) return *known;
  }
  Outcome o = search_node(level, levels, h, bound);
  if (!poll_.stopped()) cache_.store(levels, f.list.data(), f.n, hash, o);
  return o;
}

// A cached bound of one side of the split being tried, else zero.
double DepthEngine::lower_bound(int level, unsigned char side, int levels) {
  const std::vector<int>& list = sides_[2 * level + side];
  const Outcome* known =
      cache_.find(levels, list.data(), static_cast<int>(list.size()), side_hash_[2 * level + side]);
  return known ? known->value : 0.0;
}

Outcome DepthEngine::child(int level, unsigned char side, int levels, double bound) {
  const std::vector<int>& list = sides_[2 * level + side];
  const std::uint64_t hash = side_hash_[2 * level + side];
  const int n = static_cast<int>(list.size());
  // The cache is asked before fill_child, so a hit costs no frame. The side's list and hash must
  // therefore describe the same objects as the marks in the parent frame.
  if (const Outcome* known = cache_.find(levels, list.data(), n, hash)) {
    if (known->kind == Outcome::exact || !(known->value < bound)) return *known;
  }
  NodeFrame& f = frame(level + 1);
  f.fill_child(c_, frame(level), side);
  if (f.n < c_.minnodesize) return leaf_outcome(kPenaltyRisk);
  const double h = risk_.of(f.total.data(), f.n);
  if (f.n == c_.minnodesize || f.constant(c_) || risk_.very_homogeneous(h, f.n))
    return leaf_outcome(h);
  Outcome o = search_node(level + 1, levels, h, bound);
  if (!poll_.stopped()) cache_.store(levels, list.data(), n, hash, o);
  return o;
}

// Three or more levels left: every split in order, each child searched
// only for trees that can still win.
Outcome DepthEngine::split_levels(int level, int levels, double h, double bound) {
  NodeFrame& f = frame(level);
  frame(level + 1);  // the child frame exists before the side lists are taken
  std::vector<int>& lefts = sides_[2 * level + kLeft];
  std::vector<int>& rights = sides_[2 * level + kRight];
  Outcome best = leaf_outcome(h);
  double r = h;
  bool done = !(r > 0.0);
  for (int i = 0; i < c_.p && !done; ++i) {
    const int* s = f.sorted(i);
    const int* col = c_.column(i);
    for (int t = 0; t < f.n; ++t) f.left[f.list[t]] = 0;
    double budget = -1.0, margin = 0.0;
    int last = 0;
    for (int t = 0; t < f.n && !done; ++t) {
      const int o = s[t], v = col[o];
      if (t > 0 && v != last && (done = poll_.tick()) == false) {
        if (level == 0) {
          int pi = i + 1, pv = last;
          outputprogress(&pi, &pv);
        }
        if (!(c_.similarity && budget >= margin)) {
          lefts.clear();
          rights.clear();
          // Filtering f.list rather than walking s keeps the node's own object order, so the lists
          // given to the cache do not depend on the predictor that made the split.
          for (int u = 0; u < f.n; ++u) (f.left[f.list[u]] ? lefts : rights).push_back(f.list[u]);
          side_hash_[2 * level + kLeft] = hash_objects(lefts.data(), t);
          side_hash_[2 * level + kRight] = hash_objects(rights.data(), f.n - t);
          const double limit = std::min(r, bound);
          // The smaller side goes first: with 10 objects and t = 7 the right side has 3. If it
          // already rules the split out, the larger one is not searched.
          const unsigned char first = f.n - t <= t ? kRight : kLeft;
          const unsigned char second = first == kRight ? kLeft : kRight;
          const double lb_first = lower_bound(level, first, levels - 1);
          const double lb_second = lower_bound(level, second, levels - 1);
          double sum = lb_first + lb_second;
          if (sum < limit) {
            // The first child matters only if it leaves room for the least the second can cost:
            // under a limit of 10 and a second bound of 3, it must come in below about 7.
            const Outcome a = child(level, first, levels - 1, room(limit, lb_second));
            if ((done = poll_.stopped())) break;
            sum = a.value + lb_second;
            // A first child that is only a lower bound has used up its room, so the split cannot
            // win and the second child is left alone.
            if (a.kind == Outcome::exact) {
              const Outcome b = child(level, second, levels - 1, room(limit, a.value));
              if ((done = poll_.stopped())) break;
              sum = a.value + b.value;
              if (b.kind == Outcome::exact && r > sum) {
                r = sum;
                best.predictor = i;
                best.split = last;
                done = !(r > 0.0);
              }
            }
          }
          // sum may be a lower bound instead of the split's true cost. That understates the
          // budget, so thresholds are skipped less often but never wrongly.
          budget = sum - std::min(r, bound);
          margin = skip_margin(c_.measure, sum);
        }
      }
      f.left[o] = kLeft;
      budget -= c_.move_weight[o];
      last = v;
    }
  }
  best.value = r;
  if (!(r < bound) && !poll_.stopped()) {
    best.kind = Outcome::lower;
    best.value = bound;
    best.predictor = -1;
  }
  return best;
}

void DepthEngine::mark_split(NodeFrame& node, int predictor, int split) {
  const int* col = c_.column(predictor);
  for (int t = 0; t < node.n; ++t) node.left[node.list[t]] = col[node.list[t]] <= split;
}

double DepthEngine::risk(int levels) {
  frame(0).fill_root(c_);
  return solve_node(0, levels, kNoBound).value;
}

void DepthEngine::write_tree(int level, int levels, double* slot, long side_slots,
                             const Outcome* known) {
  // Only the root's outcome is handed in. Other nodes are solved again without a bound, because
  // the search may have left just a lower bound for them.
  const Outcome o = known ? *known : solve_node(level, levels, kNoBound);
  if (o.predictor < 0) {
    write_leaf(slot, o.value);
    return;
  }
  write_split(slot, o.predictor + 1, o.split, static_cast<int>(side_slots + 1), o.value);
  NodeFrame& f = frame(level);
  mark_split(f, o.predictor, o.split);
  // A subtree's slots are its split, then the left side, then the right. With three levels
  // side_slots is 7: left starts at slot 1, right at slot 8, and each side's own children get (7 -
  // 1) / 2 = 3 slots.
  const long below = (side_slots - 1) / 2;
  frame(level + 1).fill_child(c_, f, kLeft);
  write_tree(level + 1, levels - 1, slot + kSlotValues, below, nullptr);
  // Writing the left subtree used only deeper frames, so f still carries the marks of this split.
  frame(level + 1).fill_child(c_, f, kRight);
  write_tree(level + 1, levels - 1, slot + kSlotValues * (side_slots + 1), below, nullptr);
}

double DepthEngine::tree(double* record) {
  frame(0).fill_root(c_);
  const Outcome root = solve_node(0, c_.maxlevel, kNoBound);
  poll_.hold();
  write_tree(0, c_.maxlevel, record, (1L << c_.maxlevel) - 1, &root);
  return root.value;
}

// The record of `limit` at this node: its best split when that beats the
// next lower limit strictly, else the lower limit's record.
void DepthEngine::write_limit(int level, int limit, double* base, long stride, long slot,
                              const std::vector<Outcome>* root) {
  // Records of all limits are interleaved: neighbouring values of one record lie stride apart, and
  // base already points at this limit's first value.
  double* at = base + kSlotValues * stride * slot;
  auto put = [&](double a, double b, double c, double d, double e) {
    at[0] = a, at[stride] = b, at[2 * stride] = c, at[3 * stride] = d, at[4 * stride] = e;
  };
  if (limit == 1) {
    put(0, 0, 0, 0, root ? (*root)[0].value : solve_node(level, 0, kNoBound).value);
    return;
  }
  Outcome o;
  if (root) {
    o = (*root)[limit - 1];
  } else {
    const double below = solve_node(level, limit - 2, kNoBound).value;
    o = solve_node(level, limit - 1, below);
    // The leaf rules and the cache can return an exact value that is no better than below;
    // demoting it makes the smaller limit's record win the tie.
    if (o.kind == Outcome::exact && !(o.value < below)) o.kind = Outcome::lower;
  }
  if (o.kind != Outcome::exact || o.predictor < 0) {
    write_limit(level, limit - 1, base, stride, slot, root);
    return;
  }
  // A limit of 3 allows two split levels: the left subtree fills slots 1 to 3, and the right one
  // starts at slot 4.
  const long half = 1L << (limit - 1);
  put(o.predictor + 1, o.split, 1, static_cast<double>(half), o.value);
  NodeFrame& f = frame(level);
  mark_split(f, o.predictor, o.split);
  frame(level + 1).fill_child(c_, f, kLeft);
  write_limit(level + 1, limit - 1, base, stride, slot + 1, nullptr);
  frame(level + 1).fill_child(c_, f, kRight);
  write_limit(level + 1, limit - 1, base, stride, slot + half, nullptr);
}

void DepthEngine::all(double* risks, double* trees) {
  const int limits = c_.maxlevel + 1;
  frame(0).fill_root(c_);
  // roots[d]: exact when d split levels do strictly better than d - 1.
  std::vector<Outcome> roots(limits);
  roots[0] = solve_node(0, 0, kNoBound);
  risks[0] = roots[0].value;
  for (int d = 1; d < limits; ++d) {
    // The previous limit's risk is the bound, so a deeper search has to prove only a strict gain.
    // If risks run 9, 6 and the next depth finds nothing under 6, that depth reports 6 too.
    Outcome o = poll_.stopped() ? Outcome{} : solve_node(0, d, risks[d - 1]);
    if (o.kind == Outcome::exact && !(o.value < risks[d - 1])) o.kind = Outcome::lower;
    roots[d] = o;
    risks[d] = o.kind == Outcome::exact ? o.value : risks[d - 1];
  }
  if (!trees) return;
  poll_.hold();
  for (int k = 1; k <= limits; ++k) write_limit(0, k, trees + (k - 1), limits, 0, &roots);
}

}  // namespace pruned
}  // namespace dulmet
