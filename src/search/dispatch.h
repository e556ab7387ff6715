// Which search routine a request runs, from its limits and algorithm word.
#pragma once

namespace dulmet {
// Order carries meaning: is_size_search compares with size_plain, so depth kinds stay before it
// and size kinds from it on.
enum class SearchKind {
  none,
  depth_plain, depth_tree, depth_sorted, depth_tree_sorted, depth_all, depth_tree_all,
  size_plain, size_tree, size_bb, size_all, size_all_heap, size_tree_all,
};

struct Dispatch {
  SearchKind kind = SearchKind::none;
  int status = 0;  // 0: leave `status` alone
};

// A maxsize of 0 asks for a depth search; level2heap matters only for the risks of every leaf
// budget.
Dispatch choose_search(int maxsize, int algotype, int level2heap);

inline bool is_size_search(SearchKind k) { return k >= SearchKind::size_plain; }
// Kinds are named one by one, since the tree-recording ones are not adjacent in the enum.
inline bool records_tree(SearchKind k) {
  return k == SearchKind::depth_tree || k == SearchKind::depth_tree_sorted ||
         k == SearchKind::depth_tree_all || k == SearchKind::size_tree ||
         k == SearchKind::size_tree_all;
}
inline bool answers_every_limit(SearchKind k) {
  return k == SearchKind::depth_all || k == SearchKind::depth_tree_all ||
         k == SearchKind::size_all || k == SearchKind::size_all_heap ||
         k == SearchKind::size_tree_all;
}
}  // namespace dulmet
