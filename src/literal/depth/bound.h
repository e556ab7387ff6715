// The depth-tree bound for searches that already hold a scratch arena:
// the lowest risk of a tree rooted at the node within maxlevel, counting
// nothing but the levels reached. Throws std::bad_alloc when its scratch
// cannot be had; the caller's C boundary reports it.
#pragma once

#include "search/scratch.h"

namespace dulmet {
double depth_tree_bound(Arena& arena, int level, int n, const int* list);
}  // namespace dulmet
