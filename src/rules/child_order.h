// The order in which the two children of a split are searched.
#pragma once

namespace dulmet {

// Depth searches take the child with fewer objects first (its risk alone
// may rule the split out); size searches the one with more objects, with
// the larger budget. Both take the right child on equal counts.
enum class ChildOrder { fewer_first, more_first };

inline bool right_goes_first(ChildOrder order, int nl, int nr) {
  return order == ChildOrder::fewer_first ? nr <= nl : nl <= nr;
}

}  // namespace dulmet
