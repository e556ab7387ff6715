// The depth-limited search that also records the optimal tree, in the full
// layout: a node at level L owns D = 2K + 1 slots, K = 2^(maxlevel - L) - 1,
// its left child's block in slots 2..K+1 and its right child's in K+2..2K+1.
#include "literal/depth/literal_depth.h"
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
  node.for_each_split(lim, level, n, list, [&](int i, int j) {
    bump(ns);
    const int nl = node.nl, nr = node.nr;
    double leftrisk = 0.0, rightrisk = 0.0;
    // The second child is searched only while the first leaves room to improve.
    if (!search_children(nl, nr, true, risk, leftrisk, rightrisk, [&](bool right) {
          return right ? best_depth_tree(arena, level + 1, nr, node.right, rightrecord,
                                         rightposition)
                       : best_depth_tree(arena, level + 1, nl, node.left, leftrecord,
                                         leftposition);
        }))
      return;
    const double sum = leftrisk + rightrisk;
    if (!(risk > sum)) return;
    risk = sum;
    write_split(tree, i, j, static_cast<int>(K + 1), sum);
    copy_slots(slot_past(tree, 1), leftrecord, K);
    copy_slots(slot_past(tree, K + 1), rightrecord, K);
  });
  return risk;
}

}  // namespace

void literal::depth_tree(int level, int n, const int* list, double* risk, double* tree,
                         int position) {
  Arena arena;
  *risk = best_depth_tree(arena, level, n, list, tree, position);
}
}  // namespace dulmet
