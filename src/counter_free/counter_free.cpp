#include "counter_free/counter_free.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "counter_mode/engines.h"
#include "counter_free/context.h"
#include "counter_free/depth_search.h"
#include "counter_free/leaf_risk.h"
#include "counter_free/parallel_request.h"
#include "counter_free/root_workers.h"
#include "counter_free/size_search.h"
#include "counter_free/squares_fewest.h"
#include "counter_free/squares_search.h"
#include "search/algotype.h"
#include "search/failure.h"
#include "search/seams.h"
#include "search/state.h"

namespace dulmet {
namespace {
// Whole risks plus a leaf cost of 2^-(levels + 2) stay exact doubles while
// every risk times 2^(levels + 2) stays below 2^52.
bool leaf_keys_exact() {
  const double most_risk = static_cast<double>(nobs) * ndep;
  return std::ldexp(most_risk, maxlevel + 2) < std::ldexp(1.0, 52);
}

// Values that carry the leaves' cost go back as their risks.
void keep_risks_only(const counter_free::Context& c, SearchKind kind, double* risks) {
  if (c.leaf_cost == 0.0) return;
  const counter_free::LeafRisk risk(c);
  const int count = kind == SearchKind::depth_tree ? 1 : maxlevel + 1;
  for (int d = 0; d < count; ++d) risks[d] = risk.risk_part(risks[d]);
}

bool run_depth(const Plan& plan, SearchKind kind, double* risks, double* treebuf) {
  bool served = true;
  // A stop the host asks for unwinds to here and is noted as the literal
  // searches note it; memory that cannot be had sends the request back to
  // the counter-mode search, which rewrites every output it owns.
  at_c_boundary([&] {
    try {
      counter_free::Context c;
      counter_free::build_context(c);
      if (plan.fewest_leaves) c.leaf_cost = std::ldexp(1.0, -(maxlevel + 2));
      if (plan.engine == Engine::shared_root_depth) {
        Parallelism how{plan.threads, plan.chunks, plan.chunk};
        // A chunk reads boundh as the best risk reached before it, which the
        // depth searches have no other use for.
        if (how.chunks > 0 && boundh < how.reached_before) how.reached_before = boundh;
        counter_free::ParallelDepth search(c, accelerations().cache_budget_bytes, how);
        switch (kind) {
          case SearchKind::depth_plain: risks[0] = search.risk(); break;
          case SearchKind::depth_tree: risks[0] = search.tree(treebuf); break;
          case SearchKind::depth_all: search.all(risks, nullptr); break;
          default: search.all(risks, treebuf); break;
        }
        keep_risks_only(c, kind, risks);
        return;
      }
      counter_free::DepthEngine engine(c, accelerations().cache_budget_bytes);
      switch (kind) {
        case SearchKind::depth_plain: risks[0] = engine.risk(maxlevel); break;
        case SearchKind::depth_tree: risks[0] = engine.tree(treebuf); break;
        case SearchKind::depth_all: engine.all(risks, nullptr); break;
        default: engine.all(risks, treebuf); break;
      }
      keep_risks_only(c, kind, risks);
    } catch (const std::bad_alloc&) {
      // The counter-mode search does not count leaves: it cannot answer.
      if (plan.fewest_leaves) throw;
      served = false;
    }
  });
  return served;
}

// The every-size risks that reach boundh, or the tree at the fewest budget
// that reaches it; nothing else answers them, so memory that cannot be had
// fails the call.
bool run_squares_fewest(SearchKind kind, const SearchOutputs& o) {
  at_c_boundary([&] {
    if (kind == SearchKind::size_tree)
      o.nodecounts[0] =
          counter_free::squares_fewest_tree(o.n, o.rootlist, o.maxsize, boundh, o.risks, o.treebuf);
    else
      counter_free::squares_fewest_risks(o.n, o.rootlist, o.maxsize, boundh, o.risks);
  });
  return true;
}

bool run_size(SearchKind kind, const SearchOutputs& o) {
  switch (kind) {
    case SearchKind::size_plain: return counter_free::size_risk(o.n, o.rootlist, o.maxsize, o.risks);
    case SearchKind::size_tree:
      return counter_free::size_tree(o.n, o.rootlist, o.maxsize, o.risks, o.treebuf, o.nodecounts);
    case SearchKind::size_all:
    case SearchKind::size_all_heap:
      return counter_free::size_risks_all(o.n, o.rootlist, o.maxsize, o.risks);
    case SearchKind::size_tree_all:
      return counter_free::size_tree_all(o.n, o.rootlist, o.maxsize, o.risks, o.treebuf, o.nodecounts);
    default: return false;
  }
}
}  // namespace

RouteFacts route_facts(SearchKind kind, int algotype) {
  RouteFacts f;
  f.counter_mode_engines = engines::usable();
  f.external_measure = callback != 0;
  f.split_levels = maxlevel;
  if ((algotype & kCounterFreeBit) && (algotype & kFewestLeavesBit) && !f.external_measure &&
      squares_fewest_kind(kind))
    f.squares_size_data = counter_free::squares_fewest_serve(kind == SearchKind::size_tree);
  if (!(algotype & kCounterFreeBit) || f.external_measure ||
      !counter_free_depth_kind(kind, maxlevel))
    return f;
  f.unordered_predictor = counter_free::any_categorical_predictor();
  f.squares_engine_data = counter_free::squares_serve();
  if (f.squares_engine_data) return f;
  f.depth_engine_data = counter_free::context_serves();
  f.leaf_costs_exact = measure == 1 && leaf_keys_exact();
  return f;
}

bool run_counter_free(const Plan& plan, SearchKind kind, const SearchOutputs& out) {
  switch (plan.engine) {
    case Engine::squares: return counter_free::run_squares(kind, out.risks, out.treebuf, plan.threads);
    case Engine::depth:
    case Engine::shared_root_depth:
      return run_depth(plan, kind, out.risks, out.treebuf);
    case Engine::size: return run_size(kind, out);
    case Engine::squares_fewest: return run_squares_fewest(kind, out);
    default: return false;
  }
}

void restore_counter_presets(int maxdepth) {
  nn = ns = nst = nr = depth = 0;
  if (nnl) std::fill(nnl, nnl + std::max(maxdepth, 1), 0);
}

}  // namespace dulmet
