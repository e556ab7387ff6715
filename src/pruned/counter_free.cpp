#include "pruned/counter_free.h"

#include <algorithm>
#include <new>

#include "pruned/context.h"
#include "pruned/depth_search.h"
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
}  // namespace

bool asks_root_chunks(int algotype) {
  return (algotype & kCountersNotNeeded) && parallelism_of(algotype).chunks > 0;
}

bool refuses_root_chunks(SearchKind kind, int algotype) {
  return asks_root_chunks(algotype) && !divides_root(kind);
}

bool run_counter_free(SearchKind kind, double* risks, double* treebuf, int algotype) {
  if (!depth_search(kind)) return false;
  if (pruned::squares_serve()) return pruned::run_squares(kind, risks, treebuf, algotype);
  if (!pruned::context_serves()) return false;
  bool served = true;
  // A stop the host asks for unwinds to here and is noted as the literal
  // searches note it; memory that cannot be had sends the request back to
  // the counter-mode search, which rewrites every output it owns.
  at_c_boundary([&] {
    try {
      pruned::Context c;
      pruned::build_context(c);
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
        return;
      }
      pruned::DepthEngine engine(c, accelerations().cache_budget_bytes);
      switch (kind) {
        case SearchKind::depth_plain: risks[0] = engine.risk(maxlevel); break;
        case SearchKind::depth_tree: risks[0] = engine.tree(treebuf); break;
        case SearchKind::depth_all: engine.all(risks, nullptr); break;
        default: engine.all(risks, treebuf); break;
      }
    } catch (const std::bad_alloc&) {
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
