// The order in which the two children of a split are searched.
#pragma once

namespace dulmet {

// Depth searches take the child with fewer objects first (its risk alone
// may rule the split out); size searches the one with more objects, with
// the larger budget. Both take the right child on equal counts.
enum class ChildOrder { fewer_first, more_first };

inline bool right_goes_first(ChildOrder order, int nleft, int nright) {
  return order == ChildOrder::fewer_first ? nright <= nleft : nleft <= nright;
}

// Searches both children of a split, fewer objects first; search(right)
// returns the risk of one child. With `skip_second`, the second child is
// searched only while the first alone stays strictly below `best`; false
// when it was skipped.
template <class SearchChild>
bool search_children(int nleft, int nright, bool skip_second, double best, double& leftrisk,
                     double& rightrisk, SearchChild&& search) {
  const bool right_first = right_goes_first(ChildOrder::fewer_first, nleft, nright);
  double& first = right_first ? rightrisk : leftrisk;
  double& second = right_first ? leftrisk : rightrisk;
  first = search(right_first);
  if (skip_second && !(first < best)) return false;
  second = search(!right_first);
  return true;
}

}  // namespace dulmet
