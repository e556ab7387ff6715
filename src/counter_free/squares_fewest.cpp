#include "counter_free/squares_fewest.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

#include "counter_free/bound_math.h"
#include "counter_free/poll.h"
#include "counter_free/set_cache.h"
#include "counter_free/size_core.h"
#include "counter_free/squares_data.h"
#include "measures/measures.h"
#include "rules/leaf_rule.h"
#include "rules/search_limits.h"
#include "search/accelerations.h"
#include "search/fault_injection.h"
#include "search/state.h"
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

// The steps of a front below `ceiling`.
Front below(const Front& f, double ceiling) {
  Front out;
  for (const Step& s : f)
    if (s.risk < ceiling) out.push_back(s);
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
  explicit FewestLeaves(double floor)
      : floor_(floor),
        faults_(planted_faults()),
        cache_(accelerations().cache_budget_bytes, nobs + 1),
        scratch_(static_cast<std::size_t>(std::max(maxlevel, 0)) + 1) {
    for (Scratch& s : scratch_) {
      s.minm.resize(static_cast<std::size_t>(npred) + 1);
      s.maxm.resize(static_cast<std::size_t>(npred) + 1);
      s.left.resize(static_cast<std::size_t>(nobs));
      s.right.resize(static_cast<std::size_t>(nobs));
      s.values.resize(static_cast<std::size_t>(nobs));
    }
  }
  ~FewestLeaves() { planted_faults().applied += applied_; }
  FewestLeaves(const FewestLeaves&) = delete;
  FewestLeaves& operator=(const FewestLeaves&) = delete;

  void risks(int n, const int* list, int S, double bound, double* out) {
    most_leaves_ = S;
    const ObjectSet root{n, list, hash_objects(list, n)};
    const double ceiling = bound < kInfinity ? std::nextafter(bound, kInfinity) : kInfinity;
    const Front f = front(0, root, ceiling);
    std::size_t k = 0;
    double least = kInfinity;
    for (int s = 1; s <= S; ++s) {
      while (k < f.size() && f[k].leaves <= s) least = f[k++].risk;
      out[s - 1] = least;
    }
  }

 private:
  struct Scratch {
    std::vector<int> minm, maxm, left, right, values;
  };
  struct FrontRecord {
    int levels;
    double ceiling;
    std::vector<int> list;
    Front front;
  };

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

  // A lower bound of every tree of the set within its levels.
  double lower(int level, const ObjectSet& set) {
    double value = floor_;
    if (level >= maxlevel || set.n <= minnodesize) {
      int n = set.n;
      value = leaf_risk(limits_, n, getheterogeneity(&n, set.list));
    } else if (const Outcome* known = cache_.find(maxlevel - level, set.list, set.n, set.hash)) {
      value = known->value;
    }
    if (faults_.lower_bound_excess == 0.0) return value;
    ++applied_;
    return value + faults_.lower_bound_excess;
  }

  // Calls f(a, b) for every valid split of the node in the literal order
  // (each predictor's thresholds ascending), its child of fewer objects
  // first; the children's lists live in the level's scratch. A threshold
  // is valid where some object holds its value, so only the node's own
  // values below its largest are tried.
  template <class F>
  void for_each_split(int level, const ObjectSet& set, F&& f) {
    Scratch& s = scratch_[static_cast<std::size_t>(level)];
    int nl = 0, nr = 0;
    for (int i = 1; i <= npred && !poll_.stopped(); ++i) {
      if (s.minm[i - 1] >= s.maxm[i - 1]) continue;
      const ByObject<int> column = mscol(i);
      int* values = s.values.data();
      for (int t = 0; t < set.n; ++t) values[t] = column[set.list[t]];
      std::sort(values, values + set.n);
      const int distinct = static_cast<int>(std::unique(values, values + set.n) - values);
      for (int v = 0; v + 1 < distinct; ++v) {
        if (!split_objects(i, values[v], set, s.left.data(), nl, s.right.data(), nr)) continue;
        const ObjectSet l{nl, s.left.data(), hash_objects(s.left.data(), nl)};
        const ObjectSet r{nr, s.right.data(), hash_objects(s.right.data(), nr)};
        if (nl <= nr)
          f(l, r);
        else
          f(r, l);
      }
    }
  }

  // The children's least risks when their sum can be below `limit`.
  bool children_below(int level, const ObjectSet& a, const ObjectSet& b, double limit,
                      Least& x, Least& y) {
    const double lb = lower(level + 1, b);
    if (!(lower(level + 1, a) + lb < limit)) return false;
    x = optimum(level + 1, a, room(limit, lb));
    if (!x.exact) return false;
    y = optimum(level + 1, b, room(limit, x.value));
    return y.exact;
  }

  // The least risk of the set's trees within its levels, exact when it is
  // below `limit`.
  Least optimum(int level, const ObjectSet& set, double limit) {
    double h = 0.0;
    if (stays(level, set, h)) return {h, true};
    const int m = maxlevel - level;
    if (const Outcome* known = cache_.find(m, set.list, set.n, set.hash)) {
      if (known->kind == Outcome::exact) return {known->value, true};
      if (!(known->value < limit)) return {known->value, false};
    }
    if (poll_.tick()) return {limit, false};
    double best = h;
    for_each_split(level, set, [&](const ObjectSet& a, const ObjectSet& b) {
      Least x{}, y{};
      if (!children_below(level, a, b, std::min(best, limit), x, y)) return;
      const double v = x.value + y.value;
      if (v < best) best = v;
    });
    if (poll_.stopped()) return {limit, false};
    Outcome o;
    if (best < limit) {
      o.kind = Outcome::exact;
      o.value = best;
    } else {
      o.only_bound(limit);
    }
    cache_.store(m, set.list, set.n, set.hash, o);
    return {o.value, o.kind == Outcome::exact};
  }

  // The set's front below `ceiling`.
  Front front(int level, const ObjectSet& set, double ceiling) {
    double h = 0.0;
    if (stays(level, set, h)) return h < ceiling ? Front{{1, h}} : Front{};
    const int m = maxlevel - level;
    const std::uint64_t key = set.hash * 64 + static_cast<std::uint64_t>(m);
    auto& records = fronts_[key];
    for (const FrontRecord& r : records)
      if (r.levels == m && !(r.ceiling < ceiling) && same_list(r.list, set))
        return below(r.front, ceiling);
    if (!optimum(level, set, ceiling).exact) return {};
    std::vector<Step> steps;
    if (h < ceiling) steps.push_back({1, h});
    for_each_split(level, set, [&](const ObjectSet& a, const ObjectSet& b) {
      Least x{}, y{};
      if (!children_below(level, a, b, ceiling, x, y) || !(x.value + y.value < ceiling)) return;
      const Front fa = front(level + 1, a, room(ceiling, y.value));
      const Front fb = front(level + 1, b, room(ceiling, x.value));
      for (const Step& p : fa)
        for (const Step& q : fb) {
          const double v = p.risk + q.risk;
          if (v < ceiling && p.leaves + q.leaves <= most_leaves_)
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
    kept.push_back({m, ceiling, std::vector<int>(set.list, set.list + set.n), f});
    return f;
  }

  static bool same_list(const std::vector<int>& list, const ObjectSet& set) {
    return static_cast<int>(list.size()) == set.n && std::equal(list.begin(), list.end(), set.list);
  }

  const SearchLimits limits_ = current_limits();
  const double floor_;
  int most_leaves_ = 0;  // the root's budget: no front needs steps of more leaves
  const PlantedFaults faults_;
  int applied_ = 0;
  SetCache cache_;
  std::vector<Scratch> scratch_;
  std::unordered_map<std::uint64_t, std::vector<FrontRecord>> fronts_;
  Poll poll_;
};

}  // namespace

bool squares_fewest_serve() { return squares_serve() && response_facts().finite; }

void squares_fewest_risks(int n, const int* list, int S, double bound, double* risks) {
  FewestLeaves search(response_facts().floor);
  search.risks(n, list, S, bound, risks);
}

}  // namespace counter_free
}  // namespace dulmet
