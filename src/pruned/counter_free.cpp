#include "pruned/counter_free.h"

#include <algorithm>
#include <new>

#include "pruned/context.h"
#include "pruned/depth_engine.h"
#include "pruned/root_workers.h"
#include "search/accelerations.h"
#include "search/state.h"

namespace dulmet {

bool run_counter_free(SearchKind kind, double* risks, double* treebuf, int algotype) {
  const bool depth_kind = kind == SearchKind::depth_plain || kind == SearchKind::depth_tree ||
                          kind == SearchKind::depth_all || kind == SearchKind::depth_tree_all;
  if (!depth_kind || maxlevel < 0 || maxlevel > 30 || !pruned::context_serves()) return false;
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
      return true;
    }
    pruned::DepthEngine engine(c, accelerations().cache_budget_bytes);
    switch (kind) {
      case SearchKind::depth_plain: risks[0] = engine.risk(maxlevel); break;
      case SearchKind::depth_tree: risks[0] = engine.tree(treebuf); break;
      case SearchKind::depth_all: engine.all(risks, nullptr); break;
      default: engine.all(risks, treebuf); break;
    }
  } catch (const std::bad_alloc&) {
    // The counter-mode search rewrites every output it owns.
    return false;
  }
  return true;
}

void restore_counter_presets(int maxdepth) {
  nn = ns = nst = nr = depth = 0;
  if (nnl) std::fill(nnl, nnl + std::max(maxdepth, 1), 0);
}

}  // namespace dulmet
