// Nodes two split levels above the leaves, one response: the subset splits
// of an unordered predictor judged from its children's labelled trees.
//
// A labelled tree of one split level (a threshold of an ordered predictor,
// the predictor's own subsets with each category free, a subset of another
// unordered predictor, each with a class on either side; a leaf) costs a
// sum over the objects, so over the categories, plus its leaves when they
// are counted, which a pair adds once. A child's optimum is at
// least the least cost of such a tree, and equal to it for
// misclassification without penalties or homogeneity stops. So the least
// risk of a subset split is at least the least, over pairs (t, u) for the
// left and right child, of the sum over categories of min(cost_c(t),
// cost_c(u)); a subset that sends category c to its dearer side adds the
// difference. Where the bound is the risk, the subsets reaching the least
// risk are exactly those that send c left where t costs less, right where
// u does, either way on a tie, for a pair that reaches it: the first is
// read off each such pair. Elsewhere the pairs bound a walk over the
// subsets in index order.
#pragma once
#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "counter_free/bound_math.h"
#include "counter_free/context.h"
#include "counter_free/node_frame.h"
#include "counter_free/poll.h"
#include "counter_free/subset_walk.h"
#include "search/seams.h"

namespace dulmet {
namespace counter_free {

class SubsetPairs : public LabelCosts {
 public:
  enum class Use { none, exact, bound };
  enum class Bound { ruled_out, ready, too_many };

  SubsetPairs(const Context& c, Poll& poll);

  // How unordered predictor q at the node is solved here: not at all, from
  // the least pair (misclassification without penalties or homogeneity
  // stops), or by a walk the pairs bound. Only where any other unordered
  // predictor has few categories at the node and the pairs cost less than
  // the subsets would (or the switch says so).
  Use use(const NodeFrame& node, int q);

  // For a walk: every tree a child of a split of q can have, when they can
  // be listed (one response, few categories of any other unordered
  // predictor, not too many trees) for less than the walk would cost (or
  // the switch says so); false otherwise. Then least() charges a category
  // by them.
  bool list_trees(const NodeFrame& node, int q);
  double least(std::uint64_t labels, int slot) const override;

  // Exact use: the least risk of q's subsets that split the node, if below
  // `bar`, and the first index reaching it; false when none is below `bar`
  // or the host stopped the search.
  bool solve(const NodeFrame& node, int q, double bar, double* risk, std::uint32_t* index);

  // Bound use: the pairs that may hold a subset below `bar`, and a subset
  // of the least pair (`candidate`, 0 when none splits the node) whose risk
  // the caller finds before the walk.
  Bound prepare(const NodeFrame& node, int q, double bar, std::uint32_t* candidate);

  // visit(index) for the subsets in index order whose bound is neither at
  // least bar() nor above `known`, the risk of a subset of the node; a false
  // return ends the walk.
  template <class Visit, class Bar>
  void walk(double known, Visit&& visit, Bar&& bar) {
    known_ = known;
    descend(0, 0, 0, visit, bar);
  }

 private:
  bool listable(const NodeFrame& node, int q, double* trees) const;
  void count(const NodeFrame& node, int q);
  void build_trees(const NodeFrame& node);
  int thresholds(const NodeFrame& node) const;
  double leaf_cost(const int* f, int a) const;
  void add_leaves_and_subsets();
  void add_thresholds(const NodeFrame& node, int predictor);
  void add_subsets_of(const NodeFrame& node, int predictor);
  // The categories of predictor p present at the node that can go left,
  // highest first, into `slots`; their count.
  int present(const NodeFrame& node, int p, int* slots) const;
  double pair_sum(const double* t, const double* u, double leaves, double most) const;
  // The first index splitting the node that sends row i left where t costs
  // less than u and right where it costs more; 0 when there is none.
  std::uint32_t first_index(const double* t, const double* u) const;
  // The least pair (t, u) below `bar` with a subset splitting the node, ties
  // to the first such subset: its sum and subset; false when none.
  bool least_pair(double bar, double* sum, std::uint32_t* index);

  template <class Visit, class Bar>
  bool descend(int decided, std::uint32_t index, int nl, Visit& visit, Bar& bar) {
    const std::size_t live = pair_t_.size();
    const double* extra = extra_.data() + static_cast<std::size_t>(decided) * live;
    double least = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k < live; ++k) least = std::min(least, pair_sum_[k] + extra[k]);
    const double b = least - skip_margin(c_.measure, least);
    if (!(b < bar()) || b > known_) return true;
    const int P = rows_ - 1;
    if (decided == P) return nl == 0 || nl == n_ || visit(index);
    double* next = extra_.data() + static_cast<std::size_t>(decided + 1) * live;
    for (int side = 0; side < 2; ++side) {
      for (std::size_t k = 0; k < live; ++k) {
        const double t = tree(pair_t_[k])[decided], u = tree(pair_u_[k])[decided];
        next[k] = extra[k] + (side ? t : u) - std::min(t, u);
      }
      const std::uint32_t at = side ? index | std::uint32_t{1} << (slot_[decided] - 1) : index;
      if (!descend(decided + 1, at, nl + (side ? sizes_[decided] : 0), visit, bar)) return false;
    }
    return true;
  }
  const double* tree(int t) const { return costs_.data() + static_cast<std::size_t>(t) * rows_; }

  const Context& c_;
  Poll& poll_;
  bool exact_ = false, bounded_ = false;
  KernelPath path_ = KernelPath::by_size;
  int K_ = 0, q_ = 0, top_ = 0, n_ = 0;
  std::vector<double> weight_;  // by label and class: what one object costs
  // Row i < P: the i-th present category that can go left; row P: the
  // objects no subset sends left. Class counts and sizes by row.
  std::vector<int> slot_, counts_, sizes_, below_, counts_scratch_;
  int rows_ = 0;
  int row_of_[kCategorySlots] = {};  // by slot of q: its row
  std::vector<double> costs_;  // per labelled tree, one cost per row
  std::vector<double> leaves_;  // per labelled tree: what its leaves cost
  std::vector<std::uint64_t> labels_;  // per labelled tree: its classes
  // The bound's pairs: trees, sums, and per level what the decided
  // categories add to each.
  std::vector<int> pair_t_, pair_u_;
  std::vector<double> pair_sum_, extra_;
  double known_ = 0.0;
  std::vector<double> side_costs_;  // by row: below and above a threshold, by class
  // By class set asked of least(): each row's least cost of the trees within it.
  mutable std::vector<std::uint64_t> least_labels_;
  mutable std::vector<double> least_rows_;
};

}  // namespace counter_free
}  // namespace dulmet
