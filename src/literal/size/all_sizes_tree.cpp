// All-sizes search with tree recording: besides the risk for every leaf
// budget s = 1..S it returns, for each s, the tree that reaches it (compact
// layout) and its node count. A child's subtree is copied into the node's
// tree for size s whenever a division of s improves it.
#include <cstddef>

#include "hooks/callbacks.h"
#include "rules/limit_records.h"
#include "rules/poll_rule.h"
#include "search/tree_record.h"
#include "literal/size/all_sizes_node.h"
#include "literal/size/literal_size.h"

namespace dulmet {
namespace {

// Where one node's results go: risk(1..S), its trees and node counts.
struct NodeOut {
  double* risk;
  double* trees;
  int* counts;
};

class AllSizesTreeSearch {
 public:
  explicit AllSizesTreeSearch(Arena& arena) : arena_(arena) {}

  void node(int level, int n, const int* list, int S, NodeOut out) {
    Frame frame(arena_);
    bump(nn);
    const NodeRanges ranges = node_ranges(frame, n, list);
    const double h = getheterogeneity(&n, list);
    if (S <= 0) {
      note_leaf_depth(level);
      return;
    }
    const LimitRecords trees(out.trees, S);
    for (int s = 1; s <= S; ++s) {
      out.risk[s - 1] = h;
      out.counts[s - 1] = 1;
      trees.write_leaf(s, 1, h);
    }
    switch (leaf_outcome(level, n, S, ranges.total, h)) {
      case LeafOutcome::penalised_leaf:
        for (int s = 1; s <= S; ++s) out.risk[s - 1] = trees.at(s, 5, 1) = kPenaltyRisk;
        return;
      case LeafOutcome::leaf: return;
      case LeafOutcome::split: break;
    }
    if (!try_splits(frame, level, n, list, S, out, ranges)) return;
    keep_smaller_trees(level == 0, out.risk, out.counts, S, trees);
  }

 private:
  // Returns false when an interruption cut the node short.
  bool try_splits(Frame& frame, int level, int n, const int* list, int S, NodeOut out,
                  const NodeRanges& ranges) {
    int* left = frame.take<int>(n);
    int* right = frame.take<int>(n);
    const NodeOut leftout = child_out(frame, S - 1), rightout = child_out(frame, S - 1);
    for (int i = 1; i <= npred; ++i) {
      for (int j = ranges.minm[i - 1]; j < ranges.maxm[i - 1]; ++j) {
        if (interrupted_at(current_limits(), level, i, j)) return false;
        int nleft = 0, nright = 0;
        if (!getvalidsplitany(&j, &i, &n, list, &nleft, left, &nright, right)) continue;
        bump(ns);
        node(level + 1, nleft, left, S - 1, leftout);
        node(level + 1, nright, right, S - 1, rightout);
        convolve(i, j, S, out, leftout, rightout);
      }
    }
    return true;
  }

  static NodeOut child_out(Frame& frame, int sizes) {
    const std::size_t slots = 2 * static_cast<std::size_t>(sizes) - 1;
    return {frame.take<double>(sizes), frame.take<double>(static_cast<std::size_t>(sizes) * kSlotValues * slots),
            frame.take<int>(sizes)};
  }

  static void convolve(int i, int j, int S, NodeOut out, NodeOut left, NodeOut right) {
    const LimitRecords trees(out.trees, S), lefttrees(left.trees, S - 1),
        righttrees(right.trees, S - 1);
    combine_leaf_budgets(out.risk, S, left.risk, right.risk, [&](int s, int k, double sum) {
      adopt_sized_split(trees, out.counts, s, k, i, j, sum, lefttrees, left.counts, righttrees,
                        right.counts);
    });
  }

  Arena& arena_;
};

}  // namespace

void literal::size_tree_all(int level, int n, const int* list, int S, double* risks,
                            double* trees, int* nodecounts) {
  Arena arena;
  AllSizesTreeSearch(arena).node(level, n, list, S, {risks, trees, nodecounts});
}
}  // namespace dulmet
