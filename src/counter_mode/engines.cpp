#include "counter_mode/engines.h"

#include "search/seams.h"
#include "search/state.h"

namespace dulmet {
// An external measure is a hook the engines do not call in the same way.
bool engines::usable() { return callback == 0 && accelerations().any(); }

void engines::run(SearchKind kind, int level, int n, const int* list, int S, NodeOut out) {
  if (is_size_search(kind)) return run_size(kind, level, n, list, S, out);
  if (kind == SearchKind::depth_sorted || kind == SearchKind::depth_tree_sorted)
    return run_sorted(kind, level, n, list, out);
  run_depth(kind, level, n, list, out);
}
}  // namespace dulmet
