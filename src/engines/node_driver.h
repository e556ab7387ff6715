// The node driver the engines share: a node at the last level is a leaf
// whatever its split ranges; a node below the polled levels is answered
// from the subtree cache when it has been searched before, with its outputs
// and counter effect replayed; every other node is solved by the engine.
//
// An engine derives from NodeDriver<Engine> and provides
//   kReach, kCountsNodes, kCountsLevels, kKeyByObjectSet,
//   bool cacheable(int level) const;         beyond the polled levels
//   OutputShape shape(int level, int tag) const;
//   void solve(int level, int n, const int* list, int tag, NodeOut out);
//   void set_leaf(int level, int tag, double risk, NodeOut out);
// `tag` separates subproblems on the same objects (a leaf budget).
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engines/search_context.h"
#include "engines/subtree_cache.h"
#include "engines/subtree_effect.h"
#include "measures/measures.h"
#include "rules/leaf_rule.h"
#include "rules/poll_rule.h"
#include "search/accelerations.h"
#include "search/counters.h"
#include "search/scratch.h"

namespace dulmet {

// Where a node's results go: its risk(s), record(s) and node count(s).
struct NodeOut {
  double* risks;
  double* trees = nullptr;
  int* counts = nullptr;
};

// How many values of each kind a node writes.
struct OutputShape {
  int risks = 1, counts = 0;
  std::ptrdiff_t record = 0;
  std::ptrdiff_t total() const { return risks + counts + record; }
};

template <class Engine>
class NodeDriver {
 public:
  void visit(int level, int n, const int* list, int tag, NodeOut out) {
    if (switches_.leaf_shortcut && level >= lim_.maxlevel)
      return last_level_leaf(level, n, list, tag, out);
    if (!remembers(level)) return self().solve(level, n, list, tag, out);
    remembered(level, n, list, tag, out);
  }

 protected:
  NodeDriver(SearchContext& context, const Accelerations& a, bool may_cache)
      : ctx_(context),
        lim_(context.limits),
        switches_(a),
        caching_(a.subtree_cache && may_cache),
        cache_(caching_ ? a.cache_budget_bytes : 0, a.colliding_cache_hash) {}

  bool polled(int level) const { return polls_at(lim_, level, Engine::kReach); }

  // The hooks of one split index; they may read the counters, so these
  // are published first. True: stop at once.
  bool hooks_stop(int level, int i, int j) {
    if (!calls_hooks(lim_, level, Engine::kReach)) return false;
    ctx_.publish();
    return interrupted_at(lim_, level, i, j, Engine::kReach);
  }

  SearchContext& ctx_;
  const SearchLimits lim_;
  const Accelerations switches_;
  Arena arena_;

 private:
  Engine& self() { return static_cast<Engine&>(*this); }
  const Engine& self() const { return static_cast<const Engine&>(*this); }

  bool remembers(int level) const { return caching_ && !polled(level) && self().cacheable(level); }

  void last_level_leaf(int level, int n, const int* list, int tag, NodeOut out) {
    if (Engine::kCountsNodes) bump(ctx_.counters.nn);
    if (Engine::kCountsLevels) bump(ctx_.nnl[level]);
    const double risk = leaf_risk(lim_, n, getheterogeneity(&n, list));
    ctx_.note_leaf_depth(level);
    self().set_leaf(level, tag, risk, out);
  }

  int counted_levels(int level) const { return Engine::kCountsLevels ? lim_.maxlevel - level + 1 : 0; }

  void remembered(int level, int n, const int* list, int tag, NodeOut out) {
    Frame f(arena_);
    const int* key = list;
    if (Engine::kKeyByObjectSet) {
      int* sorted = f.take<int>(n);
      std::copy(list, list + n, sorted);
      std::sort(sorted, sorted + n);
      key = sorted;
    }
    const OutputShape shape = self().shape(level, tag);
    const int levels = counted_levels(level);
    SubtreeCache::Entry hit;
    if (cache_.find(level, tag, n, key, hit)) {
      const double* v = unpack(hit.values, shape, out);
      for (int t = 0; t < levels; ++t) bump(ctx_.nnl[level + t], static_cast<std::uint32_t>(v[t]));
      replay(ctx_.counters, hit.effect);
      return;
    }
    std::uint32_t* nnl0 = f.take<std::uint32_t>(levels);
    for (int t = 0; t < levels; ++t) nnl0[t] = static_cast<std::uint32_t>(ctx_.nnl[level + t]);
    EffectScope measured(ctx_.counters);
    self().solve(level, n, list, tag, out);
    const SubtreeEffect effect = measured.finish();
    const std::ptrdiff_t values = shape.total() + levels;
    double* packed = f.take<double>(values);
    double* v = pack(packed, shape, out);
    for (int t = 0; t < levels; ++t)
      v[t] = static_cast<std::uint32_t>(ctx_.nnl[level + t]) - nnl0[t];
    cache_.insert(level, tag, n, key, packed, static_cast<int>(values), effect);
  }

  // Slots past a tree's node count may never have been written, so
  // records move as bytes.
  static double* pack(double* v, const OutputShape& shape, NodeOut out) {
    v = std::copy(out.risks, out.risks + shape.risks, v);
    for (int t = 0; t < shape.counts; ++t) *v++ = out.counts[t];
    if (shape.record > 0) std::memcpy(v, out.trees, sizeof(double) * shape.record);
    return v + shape.record;
  }
  static const double* unpack(const double* v, const OutputShape& shape, NodeOut out) {
    std::copy(v, v + shape.risks, out.risks);
    v += shape.risks;
    for (int t = 0; t < shape.counts; ++t) out.counts[t] = static_cast<int>(v[t]);
    v += shape.counts;
    if (shape.record > 0) std::memcpy(out.trees, v, sizeof(double) * shape.record);
    return v + shape.record;
  }

  const bool caching_;
  SubtreeCache cache_;
};

// One search from the node given, with a context taken from the state.
template <class Engine>
void run_engine(int level, int n, const int* list, int tag, NodeOut out) {
  ContextScope scope;
  Engine engine(scope.context(), accelerations());
  engine.visit(level, n, list, tag, out);
}

}  // namespace dulmet
