#include "pruned/counter_free.h"

#include <algorithm>
#include <new>

#include "pruned/context.h"
#include "pruned/depth_search.h"
#include "pruned/parallel_request.h"
#include "pruned/root_workers.h"
#include "search/accelerations.h"
#include "search/failure.h"
#include "search/state.h"

namespace dulmet {
namespace {
// The depth searches on data and measures the engine's context takes.
bool engine_serves(SearchKind kind) {
  const bool depth_kind = kind == SearchKind::depth_plain || kind == SearchKind::depth_tree ||
                          kind == SearchKind::depth_all || kind == SearchKind::depth_tree_all;
  return depth_kind && maxlevel >= 0 && maxlevel <= 30 && pruned::context_serves();
}
}  // namespace

bool asks_root_chunks(int algotype) {
  return (algotype & kCountersNotNeeded) && parallelism_of(algotype).chunks > 0;
}

bool refuses_root_chunks(SearchKind kind, int algotype) {
  if (!asks_root_chunks(algotype)) return false;
  return !(engine_serves(kind) && maxlevel >= kLeastSharedLevels);
}

bool run_counter_free(SearchKind kind, double* risks, double* treebuf, int algotype) {
  if (!engine_serves(kind)) return false;
  bool served = true;
  // A stop the host asks for unwinds to here and is noted as the literal
  // searches note it; memory that cannot be had sends the request back to
  // the counter-mode search, which rewrites every output it owns.
  at_c_boundary([&] {
    try {
      pruned::Context c;
      pruned::build_context(c);
      const Parallelism how = parallelism_of(algotype);
      if (how.threads > 1 || how.chunks > 0) {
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
