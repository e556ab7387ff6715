// The depth-limited search that also records the optimal tree, in the full
// layout: a node at level L owns D = 2K + 1 slots, K = 2^(maxlevel - L) - 1,
// its left child's block in slots 2..K+1 and its right child's in K+2..2K+1.
#include "depth/literal_depth.h"
#include "measures/measures.h"
#include "rules/child_order.h"
#include "rules/leaf_rule.h"
#include "rules/limit_records.h"
#include "rules/poll_rule.h"
#include "search/counters.h"
#include "search/node_scratch.h"
#include "search/tree_record.h"

namespace dulmet {
namespace {

// The slot `skipped` slots after slot 1 of a block.
double* slot_past(double* block, std::ptrdiff_t skipped) { return block + kSlotValues * skipped; }

double best_depth_tree(Arena& arena, int level, int n, const int* list, double* tree,
                       int position) {
  Frame frame(arena);
  const SearchLimits lim = current_limits();
  bump(nn);
  NodeScratch node(frame, n);
  const std::ptrdiff_t K = full_slots(lim.maxlevel - level);
  double* leftrecord = frame.take<double>(kSlotValues * K);
  double* rightrecord = frame.take<double>(kSlotValues * K);
  const int total = node.read_ranges(n, list);
  double risk = getheterogeneity(&n, list);
  write_leaf(tree, risk);
  clear_slots(slot_past(tree, 1), 2 * K);
  if (stays_leaf(lim, total, level, n, risk)) {
    note_leaf_depth(level);
    risk = leaf_risk(lim, n, risk);
    tree[4] = risk;
    return risk;
  }

  const int leftposition = static_cast<int>(position + std::int64_t{1});
  const int rightposition = static_cast<int>(position + K + 1);
  for (int i = 1; i <= npred; ++i) {
    for (int j = node.minm[i - 1]; j < node.maxm[i - 1]; ++j) {
      if (interrupted_at(lim, level, i, j)) return risk;
      int nl = 0, nr = 0;
      if (!getvalidsplitany(&j, &i, &n, list, &nl, node.left, &nr, node.right)) continue;
      bump(ns);
      double leftrisk, rightrisk;
      // The second child is searched only while the first leaves room to improve.
      if (right_goes_first(ChildOrder::fewer_first, nl, nr)) {
        rightrisk = best_depth_tree(arena, level + 1, nr, node.right, rightrecord, rightposition);
        if (!(rightrisk < risk)) continue;
        leftrisk = best_depth_tree(arena, level + 1, nl, node.left, leftrecord, leftposition);
      } else {
        leftrisk = best_depth_tree(arena, level + 1, nl, node.left, leftrecord, leftposition);
        if (!(leftrisk < risk)) continue;
        rightrisk = best_depth_tree(arena, level + 1, nr, node.right, rightrecord, rightposition);
      }
      const double sum = leftrisk + rightrisk;
      if (risk > sum) {
        risk = sum;
        write_split(tree, i, j, static_cast<int>(K + 1), sum);
        copy_slots(slot_past(tree, 1), leftrecord, K);
        copy_slots(slot_past(tree, K + 1), rightrecord, K);
      }
    }
  }
  return risk;
}

}  // namespace

void literal::depth_tree(int level, int n, const int* list, double* risk, double* tree,
                         int position) {
  Arena arena;
  *risk = best_depth_tree(arena, level, n, list, tree, position);
}
}  // namespace dulmet
