#include "counter_free/squares_fewest.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

#include "counter_free/bound_math.h"
#include "counter_free/context.h"
#include "counter_free/poll.h"
#include "counter_free/set_cache.h"
#include "counter_free/size_core.h"
#include "counter_free/squares_data.h"
#include "counter_free/squares_search.h"
#include "measures/measures.h"
#include "rules/budget_range.h"
#include "rules/leaf_rule.h"
#include "rules/search_limits.h"
#include "search/seams.h"
#include "search/state.h"
#include "search/tree_record.h"
#include "splits/splits.h"

namespace dulmet {
namespace counter_free {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// One step of a front: the least risk of a tree of at most `leaves` leaves.
struct Step {
  int leaves;
  double risk;
};
// Steps by ascending leaves, each strictly below the one before.
using Front = std::vector<Step>;

// A least risk searched under a limit: exact, or proven to be at least it.
struct Least {
  double value;
  bool exact;
};

// Lower bounds of a split's two sides: each child's least risk when exact.
struct Sides {
  double left, right;
};

// The steps of `steps` that make a front: for each leaf count the least
// risk, kept where it falls below every smaller count's.
Front pareto(std::vector<Step>& steps) {
  std::sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) {
    return a.leaves < b.leaves || (a.leaves == b.leaves && a.risk < b.risk);
  });
  Front f;
  for (const Step& s : steps)
    if (f.empty() || s.risk < f.back().risk) f.push_back(s);
  return f;
}

// The steps of a front below `ceiling` of at most `most` leaves.
Front below(const Front& f, double ceiling, int most) {
  Front out;
  for (const Step& s : f)
    if (s.risk < ceiling && s.leaves <= most) out.push_back(s);
  return out;
}

// The rounding facts of the current call's responses.
SquaresData response_facts() {
  SquaresData d;
  d.n = nobs;
  d.ndep = ndep;
  d.y.assign(yr, yr + static_cast<std::ptrdiff_t>(nobs) * ndep);
  measure_rounding(d);
  return d;
}

class FewestLeaves {
 public:
  // A computed least risk is within 1.2 roundings of the true one, so a
  // child over more objects costs at most 3.4 roundings less than one over
  // fewer.
  explicit FewestLeaves(const SquaresData& facts)
      : floor_(facts.floor),
        slack_(5.0 * facts.rounding),
        pure_below_(pure_ceiling(facts)),
        responses_(static_cast<std::size_t>(nobs)),
        faults_(faults_to_plant()),
        cache_(accelerations().cache_budget_bytes, nobs + 1),
        scratch_(static_cast<std::size_t>(std::max(maxlevel, 0)) + 1),
        zero_based_(static_cast<std::size_t>(nobs)) {
    for (Scratch& s : scratch_) {
      s.minm.resize(static_cast<std::size_t>(npred) + 1);
      s.maxm.resize(static_cast<std::size_t>(npred) + 1);
      s.left.resize(static_cast<std::size_t>(nobs));
      s.right.resize(static_cast<std::size_t>(nobs));
      s.values.resize(static_cast<std::size_t>(nobs));
    }
  }
  ~FewestLeaves() { report_applied_faults(applied_); }

  // The depth search's optima and bounds, where it can give them, answer
  // most sets the fronts ask about: it solves what lies near the optimum
  // with its own threshold bounds and leaf-parent sweeps. Only what lies
  // at most `bound` enters a front, so it searches under that bound: its
  // sets beyond it keep proven lower bounds, which is all the fronts ask
  // of them.
  void seed(double bound) {
    if (std::isnan(bound)) return;
    const double ceiling = bound < kInfinity ? std::nextafter(bound, kInfinity) : kInfinity;
    data_ = std::make_unique<SquaresData>();
    build_squares(*data_);
    if (!data_->finite) return;
    try {
      seeds_ = std::make_unique<SquaresEngine>(*data_, accelerations().cache_budget_bytes);
      seeds_->risk(maxlevel, ceiling);
      if (seeds_->stopped()) seeds_.reset();
    } catch (const OutOfOrderRisk&) {
      // Its bounds assume the literal order; without them the search is
      // slower, not different.
      seeds_.reset();
    }
  }
  FewestLeaves(const FewestLeaves&) = delete;
  FewestLeaves& operator=(const FewestLeaves&) = delete;

  void risks(int n, const int* list, int S, double bound, double* out) {
    // No risk is at most a bound that is not a number.
    if (std::isnan(bound)) {
      std::fill(out, out + S, kInfinity);
      return;
    }
    const ObjectSet root{n, list, hash_objects(list, n)};
    const double ceiling = bound < kInfinity ? std::nextafter(bound, kInfinity) : kInfinity;
    const Front f = front(0, root, ceiling, S);
    std::size_t k = 0;
    double least = kInfinity;
    for (int s = 1; s <= S; ++s) {
      while (k < f.size() && f[k].leaves <= s) least = f[k++].risk;
      out[s - 1] = least;
    }
  }

  // The size-limited tree search's tree at the fewest budget of at most S
  // whose least risk is at most `bound`: its risk and its slots written at
  // `tree`. Returns the slots, 0 (risk +infinity) where no budget reaches
  // the bound or the search was stopped.
  int fewest_tree(int n, const int* list, int S, double bound, double& risk, double* tree) {
    risk = kInfinity;
    if (std::isnan(bound)) return 0;
    const ObjectSet root{n, list, hash_objects(list, n)};
    const double ceiling = bound < kInfinity ? std::nextafter(bound, kInfinity) : kInfinity;
    const Front f = front(0, root, ceiling, S);
    if (f.empty() || poll_.stopped()) return 0;
    const int count = subtree(0, root, f.front().leaves, f.front().risk, tree);
    if (poll_.stopped()) return 0;
    risk = f.front().risk;
    return count;
  }

 private:
  struct Scratch {
    std::vector<int> minm, maxm, left, right, values;
    std::vector<Sides> sides;  // by threshold slot of the predictor in hand
  };
  struct FrontRecord {
    int levels;
    double ceiling;
    int most;  // the most leaves its steps were wanted for
    std::vector<int> list;
    Front front;
  };

  // The least risk of the set's trees of at most b leaves when it lies
  // below `ceiling`, else +infinity.
  double within(int level, const ObjectSet& set, int b, double ceiling) {
    if (b <= 1) {
      int n = set.n;
      const double leaf = leaf_risk(limits_, n, getheterogeneity(&n, set.list));
      return leaf < ceiling ? leaf : kInfinity;
    }
    double least = kInfinity;
    for (const Step& s : front(level, set, ceiling, b))
      if (s.leaves <= b) least = s.risk;
    return least;
  }

  // Writes the size search's tree of the set at budget b, whose least risk
  // is `target`, and returns its slots. That search takes, in its order of
  // predictors, thresholds and budget divisions (the larger child first,
  // from its largest budget down), the first candidate strictly below the
  // best so far: the first whose children's least risks add up to the
  // least of all, when that is below the leaf's. Each candidate is told
  // from the exact least risks of its children below what the target
  // leaves them, so only candidates near the target are searched.
  int subtree(int level, const ObjectSet& set, int b, double target, double* tree) {
    double h = 0.0;
    int n = set.n;
    if (b <= 1) {
      write_leaf(tree, leaf_risk(limits_, n, getheterogeneity(&n, set.list)));
      return 1;
    }
    if (stays(level, set, h) || !(target < h)) {
      write_leaf(tree, h);
      return 1;
    }
    const int m = maxlevel - level;
    const size_limited::BudgetRange range = size_limited::budget_range(b, m);
    const int cap = range.cap;
    const double limit = std::nextafter(target, kInfinity);
    Scratch& s = scratch_[static_cast<std::size_t>(level)];
    int nl = 0, nr = 0;
    for (int i = 1; i <= npred && !poll_.stopped(); ++i)
      for (int j = s.minm[i - 1]; j < s.maxm[i - 1]; ++j) {
        if (!split_objects(i, j, set, s.left.data(), nl, s.right.data(), nr) || !range.admissible())
          continue;
        const ObjectSet l{nl, s.left.data(), hash_objects(s.left.data(), nl)};
        const ObjectSet r{nr, s.right.data(), hash_objects(s.right.data(), nr)};
        const bool left_first = nl > nr;
        const ObjectSet& first = left_first ? l : r;
        const ObjectSet& second = left_first ? r : l;
        const double least2 = lower(level + 1, second);
        if (!(lower(level + 1, first) + least2 < limit)) continue;
        for (int b1 = range.half; b1 >= range.lowest(); --b1) {
          const double r1 = within(level + 1, first, b1, room(limit, least2));
          if (!(r1 < kInfinity)) continue;
          const double r2 = within(level + 1, second, cap - b1, room(limit, r1));
          if (!(r1 + r2 <= target)) continue;
          const int bl = left_first ? b1 : cap - b1;
          const int left_count = subtree(level + 1, l, bl, left_first ? r1 : r2, slot_at(tree, 2));
          const int right_count =
              subtree(level + 1, r, cap - bl, left_first ? r2 : r1, slot_at(tree, left_count + 2));
          write_split(tree, i, j, left_count + 1, target);
          return left_count + right_count + 1;
        }
      }
    // Only a stop leaves the target unmet.
    write_leaf(tree, h);
    return 1;
  }

  // The node's leaf risk in `h`; true when it stays a leaf (then `h` is
  // what the leaf costs). Otherwise its split ranges are in its level's
  // scratch.
  bool stays(int level, const ObjectSet& set, double& h) {
    int n = set.n;
    h = getheterogeneity(&n, set.list);
    if (level >= maxlevel || n <= minnodesize) {
      h = leaf_risk(limits_, n, h);
      return true;
    }
    Scratch& s = scratch_[static_cast<std::size_t>(level)];
    getminmaxmspace(&n, set.list, s.minm.data(), s.maxm.data());
    const int total = candidate_total(s.minm.data(), s.maxm.data(), npred);
    if (!stays_leaf(limits_, total, level, n, h)) return false;
    h = leaf_risk(limits_, n, h);
    return true;
  }

  // A split sends an object to each side, so no tree of n objects is
  // deeper than n - 1 levels: sets are kept under the levels they can use.
  static int used_levels(int m, const ObjectSet& set) { return std::min(m, std::max(set.n - 1, 0)); }

  // The depth search's entry of the set over m levels, or null.
  const Outcome* seeded(int m, const ObjectSet& set) {
    if (!seeds_) return nullptr;
    for (int t = 0; t < set.n; ++t) zero_based_[static_cast<std::size_t>(t)] = set.list[t] - 1;
    const int* list = zero_based_.data();
    return seeds_->solved().find(m, list, set.n, hash_objects(list, set.n));
  }

  // What is known of the set over m levels: this search's entry, else the
  // depth search's.
  const Outcome* known(int m, const ObjectSet& set) {
    const Outcome* mine = cache_.find(used_levels(m, set), set.list, set.n, set.hash);
    if (mine && mine->kind == Outcome::exact) return mine;
    const Outcome* theirs = seeded(m, set);
    if (!theirs) return mine;
    if (!mine || theirs->kind == Outcome::exact || theirs->value > mine->value) return theirs;
    return mine;
  }

  // A lower bound of every tree of the set within its levels.
  double lower(int level, const ObjectSet& set) {
    double value = floor_;
    if (level >= maxlevel || set.n <= minnodesize) {
      int n = set.n;
      value = leaf_risk(limits_, n, getheterogeneity(&n, set.list));
    } else if (const Outcome* entry = known(maxlevel - level, set)) {
      value = entry->value;
    }
    if (faults_.lower_bound_excess == 0.0) return value;
    ++applied_;
    return value + faults_.lower_bound_excess;
  }

  // Calls use(a, b, x, y) for every valid split of the node whose
  // children's least risks x (of a, the child of fewer objects) and y add
  // up below limit(); the children's lists live in the level's scratch. A
  // threshold is valid where some object holds its value, so only the
  // node's own values below its largest are tried. Where a child's least
  // risk only grows as objects join it (no node-size penalty, no
  // homogeneity stop), the left side of a threshold holds every object of
  // the left side of a lower one and the right side likewise of a higher
  // one, so between two evaluated thresholds every split costs at least
  // their outer sides' bounds less the rounding `slack_`: such ranges are
  // passed over whole, halved otherwise.
  template <class Limit, class Use>
  void for_each_split(int level, const ObjectSet& set, Limit&& limit, Use&& use) {
    Scratch& s = scratch_[static_cast<std::size_t>(level)];
    for (int i = 1; i <= npred && !poll_.stopped(); ++i) {
      if (s.minm[i - 1] >= s.maxm[i - 1]) continue;
      const ByObject<int> column = mscol(i);
      int* values = s.values.data();
      for (int t = 0; t < set.n; ++t) values[t] = column[set.list[t]];
      std::sort(values, values + set.n);
      const int count = static_cast<int>(std::unique(values, values + set.n) - values) - 1;
      // Slot k holds threshold k - 1; slots 0 and count + 1 stand for the
      // splits with an empty side.
      s.sides.assign(static_cast<std::size_t>(count) + 2, Sides{floor_, floor_});
      halve(level, set, i, 0, count + 1, limit, use);
    }
  }

  double grown(double fewer) const { return monotone_ ? std::max(floor_, fewer - slack_) : floor_; }

  template <class Limit, class Use>
  void halve(int level, const ObjectSet& set, int i, int a, int b, Limit& limit, Use& use) {
    if (b - a <= 1 || poll_.stopped()) return;
    Scratch& s = scratch_[static_cast<std::size_t>(level)];
    const double left = grown(s.sides[static_cast<std::size_t>(a)].left);
    const double right = grown(s.sides[static_cast<std::size_t>(b)].right);
    if (!(left + right < limit())) return;
    const int mid = a + (b - a) / 2;
    s.sides[static_cast<std::size_t>(mid)] =
        evaluate(level, set, i, s.values[static_cast<std::size_t>(mid - 1)], left, right, limit(), use);
    halve(level, set, i, a, mid, limit, use);
    halve(level, set, i, mid, b, limit, use);
  }

  // One threshold: its sides' bounds, given bounds from the thresholds
  // around it.
  template <class Use>
  Sides evaluate(int level, const ObjectSet& set, int i, int j, double left, double right,
                 double limit, Use& use) {
    Scratch& s = scratch_[static_cast<std::size_t>(level)];
    int nl = 0, nr = 0;
    if (!split_objects(i, j, set, s.left.data(), nl, s.right.data(), nr)) return {left, right};
    const ObjectSet l{nl, s.left.data(), hash_objects(s.left.data(), nl)};
    const ObjectSet r{nr, s.right.data(), hash_objects(s.right.data(), nr)};
    Sides sides{std::max(left, lower(level + 1, l)), std::max(right, lower(level + 1, r))};
    const bool left_fewer = nl <= nr;
    const ObjectSet& a = left_fewer ? l : r;
    const ObjectSet& b = left_fewer ? r : l;
    double& la = left_fewer ? sides.left : sides.right;
    double& lb = left_fewer ? sides.right : sides.left;
    if (!(la + lb < limit)) return sides;
    const Least x = optimum(level + 1, a, room(limit, lb));
    la = std::max(la, x.value);
    if (!x.exact) return sides;
    const Least y = optimum(level + 1, b, room(limit, x.value));
    lb = std::max(lb, y.value);
    if (y.exact && x.value + y.value < limit) use(a, b, x, y);
    return sides;
  }

  // The least risk of the set's trees within its levels, exact when it is
  // below `limit`.
  Least optimum(int level, const ObjectSet& set, double limit) {
    double h = 0.0;
    if (stays(level, set, h)) return {h, true};
    const int m = maxlevel - level;
    if (const Outcome* entry = known(m, set)) {
      if (entry->kind == Outcome::exact) return {entry->value, true};
      if (!(entry->value < limit)) return {entry->value, false};
    }
    if (poll_.tick()) return {limit, false};
    // Pure leaves only, more values than m levels hold leaves: nothing
    // reaches the limit.
    if (m < 31 && fewest(set, limit) > (1 << m)) return {limit, false};
    double best = h;
    for_each_split(
        level, set, [&] { return std::min(best, limit); },
        [&](const ObjectSet&, const ObjectSet&, const Least& x, const Least& y) {
          best = x.value + y.value;
        });
    if (poll_.stopped()) return {limit, false};
    Outcome o;
    if (best < limit) {
      o.kind = Outcome::exact;
      o.value = best;
    } else {
      o.only_bound(limit);
    }
    cache_.store(used_levels(m, set), set.list, set.n, set.hash, o);
    return {o.value, o.kind == Outcome::exact};
  }

  // The set's front below `ceiling`, steps of at most `most` leaves.
  Front front(int level, const ObjectSet& set, double ceiling, int most) {
    // A kept front answers before anything of the set is counted: only
    // sets that split have one, and its steps below the ceiling already
    // have the leaves they need.
    const int m = used_levels(maxlevel - level, set);
    const std::uint64_t key = set.hash * 64 + static_cast<std::uint64_t>(m);
    const auto records = fronts_.find(key);
    if (records != fronts_.end())
      for (const FrontRecord& r : records->second)
        if (r.levels == m && !(r.ceiling < ceiling) && r.most >= most && same_list(r.list, set))
          return below(r.front, ceiling, most);
    double h = 0.0;
    if (most < fewest(set, ceiling)) return {};
    if (stays(level, set, h)) return h < ceiling ? Front{{1, h}} : Front{};
    if (!optimum(level, set, ceiling).exact) return {};
    std::vector<Step> steps;
    if (h < ceiling) steps.push_back({1, h});
    for_each_split(
        level, set, [&] { return ceiling; },
        [&](const ObjectSet& a, const ObjectSet& b, const Least& x, const Least& y) {
          const int need_b = fewest(b, room(ceiling, x.value));
          if (need_b >= most) return;
          const Front fa = front(level + 1, a, room(ceiling, y.value), most - need_b);
          if (fa.empty()) return;
          const Front fb = front(level + 1, b, room(ceiling, x.value), most - fa.front().leaves);
          for (const Step& p : fa)
            for (const Step& q : fb) {
              const double v = p.risk + q.risk;
              if (v < ceiling && p.leaves + q.leaves <= most)
                steps.push_back({p.leaves + q.leaves, v});
            }
        });
    Front f = pareto(steps);
    if (poll_.stopped()) return f;
    auto& kept = fronts_[key];  // the recursion may have moved the map's vectors
    kept.erase(std::remove_if(kept.begin(), kept.end(),
                              [&](const FrontRecord& r) {
                                return r.levels == m && same_list(r.list, set);
                              }),
               kept.end());
    kept.push_back({m, ceiling, most, std::vector<int>(set.list, set.list + set.n), f});
    return f;
  }

  // Below this a tree's leaves are each of one response value: one of two
  // values a gap g apart costs at least g^2 / 2 in truth, and a computed
  // risk lies at most two roundings below the true one. -infinity where
  // that says nothing (several responses, or one value).
  static double pure_ceiling(const SquaresData& facts) {
    if (facts.ndep != 1 || !facts.finite) return -kInfinity;
    std::vector<double> v(facts.y);
    std::sort(v.begin(), v.end());
    double gap = kInfinity;
    for (std::size_t t = 1; t < v.size(); ++t)
      if (v[t] != v[t - 1]) gap = std::min(gap, v[t] - v[t - 1]);
    if (!(gap < kInfinity)) return -kInfinity;
    return 0.5 * gap * gap * (1.0 - 1e-9) - 2.0 * facts.rounding * (1.0 + 1e-6);
  }

  // The fewest leaves a tree of the set needs to cost below `ceiling`: one
  // per response value where only pure leaves can, else one.
  int fewest(const ObjectSet& set, double ceiling) {
    if (!(ceiling <= pure_below_) || set.n <= 1) return 1;
    double* v = responses_.data();
    for (int t = 0; t < set.n; ++t) v[t] = yr[set.list[t] - 1];
    std::sort(v, v + set.n);
    return static_cast<int>(std::unique(v, v + set.n) - v);
  }

  static bool same_list(const std::vector<int>& list, const ObjectSet& set) {
    return static_cast<int>(list.size()) == set.n && std::equal(list.begin(), list.end(), set.list);
  }

  const SearchLimits limits_ = current_limits();
  const double floor_;
  // Least risks grow with the set, up to `slack_`: no penalties, no stops.
  const bool monotone_ = minnodesize <= 1 && !(normmss > 0.0);
  const double slack_;
  const double pure_below_;
  std::vector<double> responses_;  // a set's responses, sorted to count its values
  const PlantedFaults faults_;
  int applied_ = 0;
  SetCache cache_;
  std::vector<Scratch> scratch_;
  std::unordered_map<std::uint64_t, std::vector<FrontRecord>> fronts_;
  std::vector<int> zero_based_;  // a set's list as the depth search keys it
  std::unique_ptr<SquaresData> data_;
  std::unique_ptr<SquaresEngine> seeds_;
  Poll poll_;
};

}  // namespace

// Its thresholds are those of ordered predictors only. Where a one-pass
// risk may round below zero, a child at or above the best so far can
// still be part of a lower sum, and the tree search, which passes over
// such children, need not take the first candidate of least risk. Where
// a leaf may be penalised, the tree search answers with a split even when
// the root alone costs less, so its tree at a budget is not the least one.
bool squares_fewest_serve(bool tree) {
  if (!squares_serve() || any_categorical_predictor()) return false;
  const SquaresData facts = response_facts();
  return facts.finite && (!tree || (facts.nonnegative && no_leaf_penalised(minnodesize)));
}

void squares_fewest_risks(int n, const int* list, int S, double bound, double* risks) {
  FewestLeaves search(response_facts());
  search.seed(bound);
  search.risks(n, list, S, bound, risks);
}

int squares_fewest_tree(int n, const int* list, int S, double bound, double* risk, double* tree) {
  FewestLeaves search(response_facts());
  search.seed(bound);
  const int count = search.fewest_tree(n, list, S, bound, *risk, tree);
  const std::ptrdiff_t slots = std::ptrdiff_t{2} * S - 1;
  if (count < slots) clear_slots(slot_at(tree, count + 1), slots - count);
  return count;
}

}  // namespace counter_free
}  // namespace dulmet
