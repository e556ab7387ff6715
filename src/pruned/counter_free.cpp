#include "pruned/counter_free.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "pruned/context.h"
#include "pruned/depth_search.h"
#include "pruned/leaf_risk.h"
#include "pruned/parallel_request.h"
#include "pruned/root_workers.h"
#include "pruned/squares_search.h"
#include "search/accelerations.h"
#include "search/failure.h"
#include "search/state.h"

namespace dulmet {
namespace {
// The depth searches within the levels the engines record.
bool depth_search(SearchKind kind) {
  const bool depth_kind = kind == SearchKind::depth_plain || kind == SearchKind::depth_tree ||
                          kind == SearchKind::depth_all || kind == SearchKind::depth_tree_all;
  return depth_kind && maxlevel >= 0 && maxlevel <= 30;
}

// The root's tasks are cut from its thresholds: sums of squares and
// unordered predictors run one serial search, which answers a chunk whole.
bool divides_root(SearchKind kind) {
  return depth_search(kind) && !pruned::squares_serve() && pruned::context_serves() &&
         !pruned::any_categorical_predictor() && maxlevel >= kLeastSharedLevels;
}

// Whole risks plus a leaf cost of 2^-(levels + 2) stay exact doubles while
// every risk times 2^(levels + 2) stays below 2^52.
bool leaf_keys_exact() {
  const double most_risk = static_cast<double>(nobs) * ndep;
  return std::ldexp(most_risk, maxlevel + 2) < std::ldexp(1.0, 52);
}

bool serves_fewest_leaves(SearchKind kind) {
  const bool tree_kind = kind == SearchKind::depth_tree || kind == SearchKind::depth_tree_all;
  return tree_kind && depth_search(kind) && measure == 1 && !pruned::squares_serve() &&
         pruned::context_serves() && !pruned::any_categorical_predictor() && leaf_keys_exact();
}

bool asks_fewest_leaves(int algotype) {
  return (algotype & kCountersNotNeeded) && (algotype & kFewestLeavesBit);
}

// Values that carry the leaves' cost go back as their risks.
void keep_risks_only(const pruned::Context& c, SearchKind kind, double* risks) {
  if (c.leaf_cost == 0.0) return;
  const pruned::LeafRisk risk(c);
  const int count = kind == SearchKind::depth_tree ? 1 : maxlevel + 1;
  for (int d = 0; d < count; ++d) risks[d] = risk.risk_part(risks[d]);
}
}  // namespace

bool refuses_fewest_leaves(SearchKind kind, int algotype) {
  return asks_fewest_leaves(algotype) && !serves_fewest_leaves(kind);
}

bool asks_root_chunks(int algotype) {
  return (algotype & kCountersNotNeeded) && parallelism_of(algotype).chunks > 0;
}

bool refuses_root_chunks(SearchKind kind, int algotype) {
  return asks_root_chunks(algotype) && !divides_root(kind);
}

bool run_counter_free(SearchKind kind, double* risks, double* treebuf, int algotype) {
  if (!depth_search(kind)) return false;
  if (pruned::squares_serve()) return pruned::run_squares(kind, risks, treebuf);
  if (!pruned::context_serves()) return false;
  bool served = true;
  // A stop the host asks for unwinds to here and is noted as the literal
  // searches note it; memory that cannot be had sends the request back to
  // the counter-mode search, which rewrites every output it owns.
  at_c_boundary([&] {
    try {
      pruned::Context c;
      pruned::build_context(c);
      if (asks_fewest_leaves(algotype)) c.leaf_cost = std::ldexp(1.0, -(maxlevel + 2));
      const Parallelism how = parallelism_of(algotype);
      // The root's tasks are cut from its thresholds: unordered predictors
      // run the one search, which answers every chunk whole.
      if ((how.threads > 1 || how.chunks > 0) && !c.any_categorical) {
        pruned::ParallelDepth search(c, accelerations().cache_budget_bytes, how);
        switch (kind) {
          case SearchKind::depth_plain: risks[0] = search.risk(); break;
          case SearchKind::depth_tree: risks[0] = search.tree(treebuf); break;
          case SearchKind::depth_all: search.all(risks, nullptr); break;
          default: search.all(risks, treebuf); break;
        }
        keep_risks_only(c, kind, risks);
        return;
      }
      pruned::DepthEngine engine(c, accelerations().cache_budget_bytes);
      switch (kind) {
        case SearchKind::depth_plain: risks[0] = engine.risk(maxlevel); break;
        case SearchKind::depth_tree: risks[0] = engine.tree(treebuf); break;
        case SearchKind::depth_all: engine.all(risks, nullptr); break;
        default: engine.all(risks, treebuf); break;
      }
      keep_risks_only(c, kind, risks);
    } catch (const std::bad_alloc&) {
      // The counter-mode search does not count leaves: it cannot answer.
      if (asks_fewest_leaves(algotype)) throw;
      served = false;
    }
  });
  return served;
}

void restore_counter_presets(int maxdepth) {
  nn = ns = nst = nr = depth = 0;
  if (nnl) std::fill(nnl, nnl + std::max(maxdepth, 1), 0);
}

}  // namespace dulmet
