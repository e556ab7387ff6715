// The all-depths searches: one exhaustive pass that answers for every depth
// limit at once. A node at level L answers for C = maxlevel - L + 1 limits;
// entry k of its risk vector is the lowest risk within k levels, and the
// recording variant keeps one full-layout record of D = 2^C - 1 slots per
// limit.
#include <algorithm>

#include "literal/depth/literal_depth.h"
#include "measures/measures.h"
#include "rules/leaf_rule.h"
#include "rules/limit_records.h"
#include "rules/poll_rule.h"
#include "rules/risk_order.h"
#include "search/counters.h"
#include "search/node_scratch.h"

namespace dulmet {
namespace {

// With maxlevel 4, a node at level 2 answers for 3 limits and its children for 2.
int limits_at(int level) { return maxlevel - level + 1; }

// Fills risks[0..C-1]. Each split has both children fill their C - 1 entries, which are combined
// at once because the next split reuses the same two arrays.
void best_risks_by_depth(Arena& arena, int level, int n, const int* list, double* risks) {
  Frame frame(arena);
  const SearchLimits lim = current_limits();
  bump(nn);
  NodeScratch node(frame, n);
  const int C = limits_at(level);
  double* leftrisks = frame.take<double>(C - 1);
  double* rightrisks = frame.take<double>(C - 1);
  const int total = node.read_ranges(n, list);
  const double h = getheterogeneity(&n, list);
  // The node as a leaf is the value that splits have to beat, for each limit.
  std::fill(risks, risks + C, h);
  if (stays_leaf(lim, total, level, n, h)) {
    note_leaf_depth(level);
    std::fill(risks, risks + C, leaf_risk(lim, n, h));
    return;
  }

  const bool finished = node.for_each_split(lim, level, n, list, [&](int, int) {
    bump(ns);
    best_risks_by_depth(arena, level + 1, node.nl, node.left, leftrisks);
    best_risks_by_depth(arena, level + 1, node.nr, node.right, rightrisks);
    combine_depth_limits(risks, C, leftrisks, rightrisks, [](int, double) {});
  });
  // A tree within k levels also fits k + 1, so a later entry must not exceed an earlier one. This
  // step is skipped when the split loop reports that it did not finish.
  if (finished) lower_to_running_min(risks, C);
}

// Every record a leaf of risk h, all slots after the first empty.
void start_as_leaf(const LimitRecords& r, std::ptrdiff_t D, double h) {
  for (int k = 1; k <= r.count(); ++k) {
    r.write_leaf(k, 1, h);
    r.clear(k, 2, D);
  }
}

// Same recursion as best_risks_by_depth, with a record kept beside each risk. The caller provides
// room for C risks and C records of D slots: 3 records of 7 slots when C is 3.
void best_trees_by_depth(Arena& arena, int level, int n, const int* list, double* risks,
                         double* trees, int position) {
  Frame frame(arena);
  const SearchLimits lim = current_limits();
  bump(nn);
  NodeScratch node(frame, n);
  const int C = limits_at(level);
  // A record is the node's slot plus one K-slot subtree per side: for C = 3, 1 + 3 + 3 = 7.
  const std::ptrdiff_t D = full_slots(C), K = full_slots(C - 1);
  double* leftrisks = frame.take<double>(C - 1);
  double* rightrisks = frame.take<double>(C - 1);
  const LimitRecords mine{trees, C};
  const LimitRecords left{frame.take<double>(kSlotValues * (C - 1) * K), C - 1};
  const LimitRecords right{frame.take<double>(kSlotValues * (C - 1) * K), C - 1};
  const int total = node.read_ranges(n, list);
  const double h = getheterogeneity(&n, list);
  std::fill(risks, risks + C, h);
  start_as_leaf(mine, D, h);
  if (stays_leaf(lim, total, level, n, h)) {
    note_leaf_depth(level);
    const double risk = leaf_risk(lim, n, h);
    std::fill(risks, risks + C, risk);
    // start_as_leaf stored h, so value 5 of slot 1 is rewritten to make each record agree with its
    // risk.
    for (int k = 1; k <= C; ++k) mine.at(k, 5, 1) = risk;
    return;
  }

  // The left subtree takes the K numbers after this node: from position 1 with K = 3, left starts
  // at 2 and right at 5. The sums are formed in a wider type before narrowing to int.
  const int leftposition = static_cast<int>(position + std::int64_t{1});
  const int rightposition = static_cast<int>(position + K + 1);
  const bool finished = node.for_each_split(lim, level, n, list, [&](int i, int j) {
    bump(ns);
    best_trees_by_depth(arena, level + 1, node.nl, node.left, leftrisks, left.cells(),
                        leftposition);
    best_trees_by_depth(arena, level + 1, node.nr, node.right, rightrisks, right.cells(),
                        rightposition);
    // The next split overwrites the child records, so a better tree for limit k has to be adopted
    // inside this callback.
    combine_depth_limits(risks, C, leftrisks, rightrisks, [&](int k, double sum) {
      adopt_depth_split(mine, k, i, j, sum, left, right);
    });
  });
  // Records must move together with the risks here, or a limit would report one tree's risk beside
  // another tree.
  if (finished) keep_shallower_trees(risks, C, mine, D);
}

}  // namespace

void literal::depth_all(int level, int n, const int* list, double* risks) {
  Arena arena;
  best_risks_by_depth(arena, level, n, list, risks);
}

void literal::depth_tree_all(int level, int n, const int* list, double* risks, double* trees,
                             int position) {
  Arena arena;
  best_trees_by_depth(arena, level, n, list, risks, trees, position);
}
}  // namespace dulmet
