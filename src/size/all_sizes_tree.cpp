// All-sizes search with tree recording: besides the risk for every leaf
// budget s = 1..S it returns, for each s, the tree that reaches it (compact
// layout) and its node count. A child's subtree is copied into the node's
// tree for size s whenever a division of s improves it.
#include <cstddef>
#include <cstring>

#include "depth/fast_depth.h"
#include "hooks/callbacks.h"
#include "search/failure.h"
#include "search/search_calls.h"
#include "search/tree_record.h"
#include "size/all_sizes_node.h"
#include "size/fast_size.h"

namespace dulmet {
namespace {

// The trees for sizes 1..sizes of one node, with 2 * sizes - 1 slots each.
// Value v of slot k of tree s lies at (s-1) + sizes*((v-1) + 5*(k-1)): the
// size varies fastest, as in the driver's work buffer.
class TreeSet {
 public:
  TreeSet(double* base, int sizes) : base_(base), sizes_(sizes) {}

  int slots() const { return 2 * sizes_ - 1; }

  double& at(int s, int v, int k) const {
    return base_[(s - 1) + static_cast<std::ptrdiff_t>(sizes_) * ((v - 1) + kSlotValues * static_cast<std::ptrdiff_t>(k - 1))];
  }

  void write_slot(int s, int k, double a, double b, double c, double d, double risk) const {
    at(s, 1, k) = a;
    at(s, 2, k) = b;
    at(s, 3, k) = c;
    at(s, 4, k) = d;
    at(s, 5, k) = risk;
  }

  // Slots 1..count of tree `from_s` of `from` go to slots `to`.. of tree s.
  void copy_subtree(int s, int to, const TreeSet& from, int from_s, int count) const {
    for (int t = 0; t < count; ++t)
      for (int v = 1; v <= kSlotValues; ++v) at(s, v, to + t) = from.at(from_s, v, 1 + t);
  }

  // Every slot of tree s - 1 goes to tree s. Slots past a tree's node
  // count may never have been written in a child's scratch, so they are
  // moved as bytes.
  void copy_whole_tree_from_previous(int s) const {
    for (int k = 1; k <= slots(); ++k)
      for (int v = 1; v <= kSlotValues; ++v)
        std::memcpy(&at(s, v, k), &at(s - 1, v, k), sizeof(double));
  }

  void clear_slots(int s, int first) const {
    for (int k = first; k <= slots(); ++k)
      for (int v = 1; v <= kSlotValues; ++v) at(s, v, k) = -1.0;
  }

 private:
  double* base_;
  int sizes_;
};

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
    const TreeSet trees(out.trees, S);
    for (int s = 1; s <= S; ++s) {
      out.risk[s - 1] = h;
      out.counts[s - 1] = 1;
      trees.write_slot(s, 1, 0, 0, 0, 0, h);
    }
    switch (leaf_outcome(level, n, S, ranges.total, h)) {
      case LeafOutcome::penalised_leaf:
        for (int s = 1; s <= S; ++s) out.risk[s - 1] = trees.at(s, 5, 1) = kPenaltyRisk;
        return;
      case LeafOutcome::leaf: return;
      case LeafOutcome::split: break;
    }
    if (!try_splits(frame, level, n, list, S, out, ranges)) return;
    make_non_increasing(level, S, out, trees);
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
        if (level == 0) outputprogress(&i, &j);
        if (level <= maxilevel && isinterrupted()) return false;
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

  // s - k leaves on the left, k on the right; a strictly smaller sum
  // replaces the tree for size s by this split over the two subtrees.
  static void convolve(int i, int j, int S, NodeOut out, NodeOut left, NodeOut right) {
    const TreeSet trees(out.trees, S), lefttrees(left.trees, S - 1), righttrees(right.trees, S - 1);
    for (int s = 2; s <= S; ++s)
      for (int k = 1; k < s; ++k) {
        const double v = left.risk[s - k - 1] + right.risk[k - 1];
        if (!(out.risk[s - 1] > v)) continue;
        const int a = left.counts[s - k - 1], b = right.counts[k - 1];
        out.risk[s - 1] = v;
        out.counts[s - 1] = a + b + 1;
        trees.write_slot(s, 1, i, j, 1, a + 1, v);
        trees.copy_subtree(s, 2, lefttrees, s - k, a);
        trees.copy_subtree(s, a + 2, righttrees, k, b);
      }
  }

  // A size that brings no strict gain reports the tree of the size below;
  // at the root the slots past each tree's node count are made empty.
  static void make_non_increasing(int level, int S, NodeOut out, const TreeSet& trees) {
    for (int s = 2; s <= S; ++s) {
      if (out.risk[s - 1] >= out.risk[s - 2]) {
        out.risk[s - 1] = out.risk[s - 2];
        out.counts[s - 1] = out.counts[s - 2];
        trees.copy_whole_tree_from_previous(s);
      }
      if (level == 0) trees.clear_slots(s, out.counts[s - 1] + 1);
    }
  }

  Arena& arena_;
};

}  // namespace
}  // namespace dulmet

extern "C" {
void optmaxsizetreetall(const int* level, const int* n, const int* list, const int* S,
                        double* risks, double* trees, int* nodecounts) {
  dulmet::at_c_boundary([&] {
    if (dulmet::fast_search_usable())
      return dulmet::fast_size_tree_all(*level, *n, list, *S, risks, trees, nodecounts);
    dulmet::Arena arena;
    dulmet::AllSizesTreeSearch(arena).node(*level, *n, list, *S, {risks, trees, nodecounts});
  });
}
}
