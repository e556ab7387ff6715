/*
 * Turns the size limit and the algorithm word into one search kind and a status, without touching
 * any state. The low two bits pick the case within a mode, and the flag bits refine it.
 */
#include "search/dispatch.h"

#include "search/algotype.h"
#include "search/status_codes.h"

namespace dulmet {
namespace {
Dispatch size_mode(int type, bool all, bool sorted, int level2heap) {
  switch (type) {
    case kTypeRisk:
      // The sorted flag is tested before the every-limit flag: size mode has no sorted search, so
      // with both set nothing runs.
      if (sorted) return {SearchKind::none, kStatusSizeSorted};
      if (all) return {level2heap == 1 ? SearchKind::size_all_heap : SearchKind::size_all, 0};
      return {SearchKind::size_plain, 0};
    case kTypeTree:
      if (sorted) return {SearchKind::none, kStatusSizeSortedTree};
      return {all ? SearchKind::size_tree_all : SearchKind::size_tree, 0};
    case kTypeBranchAndBound: return {SearchKind::size_bb, 0};
    // Type 3 names no search and sets no status.
    default: return {SearchKind::none, 0};
  }
}

Dispatch depth_mode(int type, bool all, bool sorted, bool lookahead) {
  switch (type) {
    case kTypeRisk:
      if (sorted) return {SearchKind::depth_sorted, 0};
      return {all ? SearchKind::depth_all : SearchKind::depth_plain, 0};
    case kTypeTree:
      // The look-ahead selection runs the ordinary tree-recording search.
      if (lookahead) return {SearchKind::depth_tree, 0};
      if (sorted) return {SearchKind::depth_tree_sorted, 0};
      return {all ? SearchKind::depth_tree_all : SearchKind::depth_tree, 0};
    // The one answer with both a search and a status: the plain search runs, and the status still
    // reaches the caller.
    case kTypeBranchAndBound: return {SearchKind::depth_plain, kStatusDepthBranchAndBound};
    default: return {SearchKind::none, 0};
  }
}
}  // namespace

Dispatch choose_search(int maxsize, int algotype, int level2heap) {
  const int type = search_type(algotype);
  const bool all = algotype & kEveryLimitBit, sorted = algotype & kSortedBit,
             lookahead = algotype & kLookaheadBit;
  return maxsize != 0 ? size_mode(type, all, sorted, level2heap)
                      : depth_mode(type, all, sorted, lookahead);
}
}  // namespace dulmet
