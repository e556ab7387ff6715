// The node driver the engines share: a node at the last level is a leaf
// whatever its split ranges; a node below the polled levels is answered
// from the subtree cache when it has been searched before, with its outputs
// and counter effect replayed; every other node is solved by the engine.
//
// An engine derives from EngineCore and NodeDriver<Engine> and provides
//   kCountsNodes, kCountsLevels, kKeyByObjectSet,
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

#include "counter_mode/engines.h"
#include "counter_mode/search_context.h"
#include "counter_mode/subtree_cache.h"
#include "counter_mode/subtree_effect.h"
#include "measures/measures.h"
#include "rules/leaf_rule.h"
#include "rules/poll_rule.h"
#include "search/counters.h"
#include "search/scratch.h"
#include "search/seams.h"

namespace dulmet {

// How many values of each kind a node writes.
struct OutputShape {
  int risks = 1, counts = 0;
  std::ptrdiff_t record = 0;
  std::ptrdiff_t total() const { return risks + counts + record; }
};

// What every engine holds: its context, limits, switches, scratch and
// cache, and the poll rule of its search.
class EngineCore {
 protected:
  EngineCore(SearchContext& context, const Accelerations& a, PollReach reach, bool may_cache)
      : ctx_(context),
        lim_(context.limits),
        switches_(a),
        reach_(reach),
        caching_(a.subtree_cache && may_cache),
        cache_(caching_ ? a.cache_budget_bytes : 0, a.colliding_cache_hash) {}

  bool polled(int level) const { return polls_at(lim_, level, reach_); }

  // The hooks of one split index; they may read the counters, so these
  // are published first. True: stop at once.
  bool hooks_stop(int level, int i, int j) {
    if (!calls_hooks(lim_, level, reach_)) return false;
    ctx_.publish();
    return interrupted_at(lim_, level, i, j, reach_);
  }

  SearchContext& ctx_;
  const SearchLimits lim_;
  const Accelerations switches_;
  const PollReach reach_;
  Arena arena_;
  const bool caching_;
  SubtreeCache cache_;
};

// The engine derives from EngineCore and from NodeDriver<Engine>.
template <class Engine>
class NodeDriver {
 public:
  void visit(int level, int n, const int* list, int tag, NodeOut out) {
    Engine& e = self();
    if (e.switches_.leaf_shortcut && level >= e.lim_.maxlevel)
      return last_level_leaf(level, n, list, tag, out);
    if (!e.caching_ || e.polled(level) || !e.cacheable(level))
      return e.solve(level, n, list, tag, out);
    remembered(level, n, list, tag, out);
  }

 private:
  Engine& self() { return static_cast<Engine&>(*this); }

  void last_level_leaf(int level, int n, const int* list, int tag, NodeOut out) {
    Engine& e = self();
    if (Engine::kCountsNodes) bump(e.ctx_.counters.nn);
    if (Engine::kCountsLevels) bump(e.ctx_.nnl[level]);
    const double risk = leaf_risk(e.lim_, n, getheterogeneity(&n, list));
    e.ctx_.note_leaf_depth(level);
    e.set_leaf(level, tag, risk, out);
  }

  void remembered(int level, int n, const int* list, int tag, NodeOut out) {
    Engine& e = self();
    SearchContext& ctx = e.ctx_;
    Frame f(e.arena_);
    const int* key = list;
    if (Engine::kKeyByObjectSet) {
      int* sorted = f.take<int>(n);
      std::copy(list, list + n, sorted);
      std::sort(sorted, sorted + n);
      key = sorted;
    }
    const OutputShape shape = e.shape(level, tag);
    const int levels = Engine::kCountsLevels ? e.lim_.maxlevel - level + 1 : 0;
    SubtreeCache::Entry hit;
    if (e.cache_.find(level, tag, n, key, hit)) {
      const double* v = unpack(hit.values, shape, out);
      for (int t = 0; t < levels; ++t) bump(ctx.nnl[level + t], static_cast<std::uint32_t>(v[t]));
      replay(ctx.counters, hit.effect);
      return;
    }
    std::uint32_t* nnl0 = f.take<std::uint32_t>(levels);
    for (int t = 0; t < levels; ++t) nnl0[t] = static_cast<std::uint32_t>(ctx.nnl[level + t]);
    EffectScope measured(ctx.counters);
    e.solve(level, n, list, tag, out);
    const SubtreeEffect effect = measured.finish();
    const std::ptrdiff_t values = shape.total() + levels;
    double* packed = f.take<double>(values);
    double* v = pack(packed, shape, out);
    for (int t = 0; t < levels; ++t)
      v[t] = static_cast<std::uint32_t>(ctx.nnl[level + t]) - nnl0[t];
    e.cache_.insert(level, tag, n, key, packed, static_cast<int>(values), effect);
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
};

// One search from the node given, with a context taken from the state.
template <class Engine>
void run_engine(int level, int n, const int* list, int tag, NodeOut out) {
  ContextScope scope;
  Engine engine(scope.context(), accelerations());
  engine.visit(level, n, list, tag, out);
}

}  // namespace dulmet
