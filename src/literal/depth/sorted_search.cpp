// Depth-limited searches whose splits come from a sorted scan: each node
// sorts its objects once per predictor and steps through the distinct
// values, so every split is a prefix of the sorted list and its reverse.
// Every predictor, categorical ones included, is split as ordered here.
#include "literal/depth/literal_depth.h"
#include "hooks/callbacks.h"
#include "measures/measures.h"
#include "rules/child_order.h"
#include "rules/leaf_rule.h"
#include "rules/limit_records.h"
#include "rules/poll_rule.h"
#include "search/counters.h"
#include "search/scratch.h"
#include "search/state.h"
#include "search/tree_record.h"
#include "splits/splits.h"

namespace dulmet {
namespace {

// Where a node's results go: its risk and, when the tree is recorded, its
// record of 2K + 1 slots and its position in the whole tree.
struct NodeOut {
  double* risk;
  double* tree;  // null when no tree is recorded
  int position;
};

template <bool Record>
class SortedSearch {
 public:
  explicit SortedSearch(Arena& arena) : arena_(arena) {}

  void node(int level, int n, const int* list, NodeOut out) {
    Frame frame(arena_);
    const SearchLimits lim = current_limits();
    bump(nn);
    double& risk = *out.risk;
    const std::ptrdiff_t K = Record ? full_slots(lim.maxlevel - level) : 0;
    if (is_leaf(lim, frame, level, n, list, out, K)) return;

    int* left = frame.take<int>(n);
    int* right = frame.take<int>(n);
    double* lefttree = Record ? frame.take<double>(kSlotValues * K) : nullptr;
    double* righttree = Record ? frame.take<double>(kSlotValues * K) : nullptr;
    const int child = level + 1;
    for (int i = 1; i <= npred; ++i) {
      int v = 0, nleft = 0, nright = 0;
      setupvalidnextsplit(&v, &i, &n, list, &nleft, left, &nright, right);
      while (getvalidnextsplit(&v, &i, &n, &nleft, &nright, left)) {
        if (interrupted_at(lim, level, i, v)) return;
        bump(ns);
        double leftrisk = 0.0, rightrisk = 0.0;
        const NodeOut leftout{&leftrisk, lefttree, out.position + 1};
        const NodeOut rightout{&rightrisk, righttree, static_cast<int>(out.position + K + 1)};
        // When the first child alone cannot beat the best so far, the
        // second is never searched.
        if (!search_children(nleft, nright, true, risk, leftrisk, rightrisk, [&](bool side) {
              node(child, side ? nright : nleft, side ? right : left, side ? rightout : leftout);
              return side ? rightrisk : leftrisk;
            }))
          continue;
        const double sum = leftrisk + rightrisk;
        if (risk > sum) {
          risk = sum;
          if (Record) keep_split(out.tree, i, v, K, sum, lefttree, righttree);
        }
      }
    }
  }

 private:
  // Evaluates the node as a leaf, writes its record as a leaf, and says
  // whether it stays one.
  bool is_leaf(const SearchLimits& lim, Frame& frame, int level, int n, const int* list,
               NodeOut out, std::ptrdiff_t K) {
    int* minm = frame.take<int>(npred);
    int* maxm = frame.take<int>(npred);
    getminmaxmspace(&n, list, minm, maxm);
    const int total = candidate_total(minm, maxm, npred);
    double& risk = *out.risk;
    risk = getheterogeneity(&n, list);
    if (Record) {
      write_leaf(slot_at(out.tree, 1), risk);
      clear_slots(slot_at(out.tree, 2), 2 * K);
    }
    if (!stays_leaf(lim, total, level, n, risk)) return false;
    note_leaf_depth(level);
    if (penalised(lim, n)) {
      risk = kPenaltyRisk;
      if (Record) slot_at(out.tree, 1)[4] = kPenaltyRisk;
    }
    return true;
  }

  static void keep_split(double* tree, int i, int v, std::ptrdiff_t K, double sum, const double* lefttree,
                         const double* righttree) {
    write_split(slot_at(tree, 1), i, v, static_cast<int>(K + 1), sum);
    copy_slots(slot_at(tree, 2), lefttree, K);
    copy_slots(slot_at(tree, K + 2), righttree, K);
  }

  Arena& arena_;
};

}  // namespace

void literal::depth_sorted(int level, int n, const int* list, double* risk) {
  Arena arena;
  SortedSearch<false>(arena).node(level, n, list, NodeOut{risk, nullptr, 0});
}

void literal::depth_tree_sorted(int level, int n, const int* list, double* risk, double* tree,
                                int position) {
  Arena arena;
  SortedSearch<true>(arena).node(level, n, list, NodeOut{risk, tree, position});
}
}  // namespace dulmet
