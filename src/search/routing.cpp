#include "search/routing.h"

#include "counter_free/parallel_request.h"
#include "search/algotype.h"

namespace dulmet {
namespace {
// The most split levels the counter-free depth engines record.
constexpr int kMostUncountedSplitLevels = 30;

// Requests without the counter-free bit, and those no counter-free engine
// takes.
Engine counting_engine(const RouteFacts& f) {
  return f.counter_mode_engines ? Engine::counter_mode : Engine::literal;
}

Engine counter_free_depth_engine(const RouteFacts& f, const Parallelism& how) {
  if (f.squares_engine_data) return Engine::squares;
  if (!f.depth_engine_data) return Engine::none;
  // The root's tasks are cut from its thresholds: unordered predictors and
  // shallow roots run the one search.
  const bool shared = (how.threads > 1 || how.chunks > 0) && !f.unordered_predictor &&
                      f.split_levels >= kLeastSharedLevels;
  return shared ? Engine::shared_root_depth : Engine::depth;
}

Engine counter_free_engine(SearchKind kind, const RouteFacts& f, const Parallelism& how) {
  if (f.external_measure) return Engine::none;
  if (counter_free_depth_kind(kind, f.split_levels)) return counter_free_depth_engine(f, how);
  switch (kind) {
    case SearchKind::size_plain:
    case SearchKind::size_tree:
    case SearchKind::size_all:
    case SearchKind::size_all_heap:
    case SearchKind::size_tree_all: return Engine::size;
    default: return Engine::none;
  }
}
}  // namespace

bool every_size_risk_kind(SearchKind kind) {
  return kind == SearchKind::size_all || kind == SearchKind::size_all_heap;
}

bool squares_fewest_kind(SearchKind kind) {
  return every_size_risk_kind(kind) || kind == SearchKind::size_tree;
}

bool asks_root_chunks(int algotype) {
  return (algotype & kCounterFreeBit) && parallelism_of(algotype).chunks > 0;
}

bool counter_free_depth_kind(SearchKind kind, int split_levels) {
  const bool depth_kind = kind == SearchKind::depth_plain || kind == SearchKind::depth_tree ||
                          kind == SearchKind::depth_all || kind == SearchKind::depth_tree_all;
  return depth_kind && split_levels >= 0 && split_levels <= kMostUncountedSplitLevels;
}

Plan plan_search(SearchKind kind, int algotype, const RouteFacts& facts) {
  Plan plan;
  const bool counter_free = algotype & kCounterFreeBit;
  const Parallelism how = parallelism_of(algotype);
  const Engine uncounted = counter_free && kind != SearchKind::none
                               ? counter_free_engine(kind, facts, how)
                               : Engine::none;
  // A request that runs no search has no root to cut either.
  plan.refused = counter_free && how.chunks > 0 && uncounted != Engine::shared_root_depth;
  const bool squares_fewest = counter_free && (algotype & kFewestLeavesBit) &&
                              squares_fewest_kind(kind) && facts.squares_size_data &&
                              !facts.external_measure;
  if (counter_free && (algotype & kFewestLeavesBit)) {
    const bool tree_kind = kind == SearchKind::depth_tree || kind == SearchKind::depth_tree_all;
    const bool depth_engine = uncounted == Engine::depth || uncounted == Engine::shared_root_depth;
    plan.fewest_leaves =
        (tree_kind && depth_engine && facts.leaf_costs_exact) || squares_fewest;
    plan.refuses_fewest_leaves = !plan.fewest_leaves;
  }
  // No other engine answers below a bound: nothing to fall back on.
  if (squares_fewest && plan.fewest_leaves && !plan.refused) {
    plan.engine = Engine::squares_fewest;
    return plan;
  }
  if (kind == SearchKind::none) return plan;
  plan.engine = counting_engine(facts);
  if (uncounted == Engine::none) return plan;
  plan.fallback = plan.engine;
  plan.engine = uncounted;
  // The sums-of-squares engine shares its root's thresholds by threads,
  // not by chunks; unordered predictors run the one search.
  if (uncounted == Engine::squares && facts.split_levels >= kLeastSharedLevels &&
      !facts.unordered_predictor)
    plan.threads = how.threads;
  if (uncounted == Engine::shared_root_depth) {
    plan.threads = how.threads;
    plan.chunks = how.chunks;
    plan.chunk = how.chunk;
  }
  return plan;
}

}  // namespace dulmet
