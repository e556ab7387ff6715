// The all-depths searches: one exhaustive pass that answers for every depth
// limit at once. A node at level L answers for C = maxlevel - L + 1 limits;
// entry k of its risk vector is the lowest risk within k levels, and the
// recording variant keeps one full-layout record of D = 2^C - 1 slots per
// limit.
#include <algorithm>

#include "depth/fast_depth.h"
#include "depth/node_rules.h"
#include "search/failure.h"
#include "search/search_calls.h"

namespace dulmet {
namespace {

int limits_at(int level) { return maxlevel - level + 1; }
long record_slots(int limits) { return (1L << limits) - 1; }

// Entry k becomes the smallest number among entries 1..k (it stays as it
// is when none is a number), in one pass over the limits.
void lower_to_smallest_so_far(double* risks, int C) {
  double lowest = 0.0;
  bool found = false;
  for (int k = 0; k < C; ++k) {
    const double r = risks[k];
    if (r == r && (!found || r < lowest)) {
      lowest = r;
      found = true;
    }
    if (found) risks[k] = lowest;
  }
}

// Lowers entry k (k = 2..C) to the split's sum of the children's entries
// k - 1 when that is strictly better; calls `improved(k, sum)` then.
template <class Improved>
void take_better_sums(double* risks, int C, const double* leftrisks, const double* rightrisks,
                      Improved improved) {
  for (int k = 2; k <= C; ++k) {
    const double sum = leftrisks[k - 2] + rightrisks[k - 2];
    if (risks[k - 1] > sum) {
      risks[k - 1] = sum;
      improved(k, sum);
    }
  }
}

void best_risks_by_depth(Arena& arena, int level, int n, const int* list, double* risks) {
  Frame frame(arena);
  bump(nn);
  NodeScratch node(frame, n);
  const int C = limits_at(level);
  double* leftrisks = frame.take<double>(C - 1);
  double* rightrisks = frame.take<double>(C - 1);
  const int total = read_ranges(node, n, list);
  const double h = getheterogeneity(&n, list);
  std::fill(risks, risks + C, h);
  if (stays_leaf(total, level, n, h)) {
    std::fill(risks, risks + C, leaf_risk(level, n, h));
    return;
  }

  for (int i = 1; i <= npred; ++i) {
    for (int j = node.minm[i - 1]; j < node.maxm[i - 1]; ++j) {
      if (interrupted_at(level, i, j)) return;
      int nl = 0, nr = 0;
      if (!getvalidsplitany(&j, &i, &n, list, &nl, node.left, &nr, node.right)) continue;
      bump(ns);
      best_risks_by_depth(arena, level + 1, nl, node.left, leftrisks);
      best_risks_by_depth(arena, level + 1, nr, node.right, rightrisks);
      take_better_sums(risks, C, leftrisks, rightrisks, [](int, double) {});
    }
  }
  // A deeper limit allows every shallower tree too.
  lower_to_smallest_so_far(risks, C);
}

// The records of one node for limits 1..C: value f of slot s of the record
// for limit k, the limit varying fastest.
struct LimitRecords {
  double* cells;
  int C;
  double& at(int k, int f, long s) const {
    return cells[(k - 1) + static_cast<long>(C) * (f - 1) + 5L * C * (s - 1)];
  }
  void copy_slots(int k, long to, const LimitRecords& from, int fromk, long fromslot,
                  long count) const {
    for (long s = 0; s < count; ++s)
      for (int f = 1; f <= 5; ++f) at(k, f, to + s) = from.at(fromk, f, fromslot + s);
  }
};

// Every record a leaf of risk h, all slots after the first empty.
void start_as_leaf(const LimitRecords& r, long D, double h) {
  std::fill(r.cells, r.cells + 5L * r.C * D, -1.0);
  for (int k = 1; k <= r.C; ++k) {
    for (int f = 1; f <= 4; ++f) r.at(k, f, 1) = 0.0;
    r.at(k, 5, 1) = h;
  }
}

// The record for limit k adopts split (i, j): its children's records for
// limit k - 1 go behind slot 1, each a block of 2^(k-1) - 1 slots.
void adopt_split(const LimitRecords& r, int k, int i, int j, double sum,
                 const LimitRecords& left, const LimitRecords& right) {
  const long a = (1L << (k - 1)) - 1;
  r.at(k, 1, 1) = i;
  r.at(k, 2, 1) = j;
  r.at(k, 3, 1) = 1.0;
  r.at(k, 4, 1) = static_cast<double>(a + 1);
  r.at(k, 5, 1) = sum;
  r.copy_slots(k, 2, left, k - 1, 1, a);
  r.copy_slots(k, a + 2, right, k - 1, 1, a);
}

void best_trees_by_depth(Arena& arena, int level, int n, const int* list, double* risks,
                         double* trees, int position) {
  Frame frame(arena);
  bump(nn);
  NodeScratch node(frame, n);
  const int C = limits_at(level);
  const long D = record_slots(C), K = record_slots(C - 1);
  double* leftrisks = frame.take<double>(C - 1);
  double* rightrisks = frame.take<double>(C - 1);
  const LimitRecords mine{trees, C};
  const LimitRecords left{frame.take<double>(5L * (C - 1) * K), C - 1};
  const LimitRecords right{frame.take<double>(5L * (C - 1) * K), C - 1};
  const int total = read_ranges(node, n, list);
  const double h = getheterogeneity(&n, list);
  std::fill(risks, risks + C, h);
  start_as_leaf(mine, D, h);
  if (stays_leaf(total, level, n, h)) {
    const double risk = leaf_risk(level, n, h);
    std::fill(risks, risks + C, risk);
    for (int k = 1; k <= C; ++k) mine.at(k, 5, 1) = risk;
    return;
  }

  const int leftposition = static_cast<int>(position + 1L);
  const int rightposition = static_cast<int>(position + K + 1);
  for (int i = 1; i <= npred; ++i) {
    for (int j = node.minm[i - 1]; j < node.maxm[i - 1]; ++j) {
      if (interrupted_at(level, i, j)) return;
      int nl = 0, nr = 0;
      if (!getvalidsplitany(&j, &i, &n, list, &nl, node.left, &nr, node.right)) continue;
      bump(ns);
      best_trees_by_depth(arena, level + 1, nl, node.left, leftrisks, left.cells, leftposition);
      best_trees_by_depth(arena, level + 1, nr, node.right, rightrisks, right.cells,
                          rightposition);
      take_better_sums(risks, C, leftrisks, rightrisks, [&](int k, double sum) {
        adopt_split(mine, k, i, j, sum, left, right);
      });
    }
  }
  // Where a limit brings nothing strictly better, the shallower tree stands.
  for (int k = 2; k <= C; ++k) {
    if (!(risks[k - 2] <= risks[k - 1])) continue;
    risks[k - 1] = risks[k - 2];
    mine.copy_slots(k, 1, mine, k - 1, 1, D);
  }
}

}  // namespace
}  // namespace dulmet

extern "C" {
void optmaxdepthtreeall(const int* level, const int* n, const int* list, double* risks) {
  dulmet::at_c_boundary([&] {
    if (dulmet::fast_search_usable()) return dulmet::fast_depth_all(*level, *n, list, risks);
    dulmet::Arena arena;
    dulmet::best_risks_by_depth(arena, *level, *n, list, risks);
  });
}

void optmaxdepthtreetall(const int* level, const int* n, const int* list, double* risks,
                         double* trees, const int* position) {
  dulmet::at_c_boundary([&] {
    if (dulmet::fast_search_usable())
      return dulmet::fast_depth_tree_all(*level, *n, list, risks, trees);
    dulmet::Arena arena;
    dulmet::best_trees_by_depth(arena, *level, *n, list, risks, trees, *position);
  });
}
}
