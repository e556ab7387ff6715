// Nodes two split levels above the leaves, misclassification of one
// response without penalties or homogeneity stops: the best subset split
// of an unordered predictor from its children's labelled trees.
//
// A child's optimum is the least cost over labelled trees of one split
// level (a threshold of an ordered predictor, the predictor's own subsets
// with each category free, a subset of another unordered predictor, each
// with a class on either side; a leaf), and the
// cost of a tree adds up over the categories. So over all subsets the
// least risk is the least over pairs (t, u) of the sum over categories of
// min(cost_c(t), cost_c(u)), and the subsets that reach it are exactly
// those that send c left where t costs less, right where u does, and either
// way on a tie, for some pair that reaches it: the first such subset is
// read off each pair.
#pragma once
#include <cstdint>
#include <vector>

#include "pruned/context.h"
#include "pruned/node_frame.h"
#include "pruned/poll.h"
#include "pruned/subset_walk.h"
#include "search/accelerations.h"

namespace dulmet {
namespace pruned {

class SubsetPairs {
 public:
  SubsetPairs(const Context& c, Poll& poll);

  // Whether unordered predictor q at the node is solved here: the request
  // qualifies, any other unordered predictor has few categories at the
  // node, and the pairs cost less than the subsets would (or the switch
  // says so).
  bool serves(const NodeFrame& node, int q);

  // The least risk of q's subsets that split the node, if below `bar`, and
  // the first index reaching it; false when none is below `bar` or the
  // host stopped the search.
  bool solve(const NodeFrame& node, int q, double bar, int* risk, std::uint32_t* index);

 private:
  void count(const NodeFrame& node, int q);
  int thresholds(const NodeFrame& node) const;
  void add_leaves_and_subsets();
  void add_thresholds(const NodeFrame& node, int predictor);
  void add_subsets_of(const NodeFrame& node, int predictor);
  // The categories of predictor p present at the node that can go left,
  // highest first, into `slots`; their count.
  int present(const NodeFrame& node, int p, int* slots) const;
  // The first index splitting the node that sends slot i left where t costs
  // less than u and right where it costs more; 0 when there is none.
  std::uint32_t first_index(const int* t, const int* u) const;

  const Context& c_;
  Poll& poll_;
  bool qualifies_ = false;
  KernelPath path_ = KernelPath::by_size;
  int K_ = 0, q_ = 0, top_ = 0;
  // Row i < P: the i-th present category that can go left; row P: the
  // objects no subset sends left. Class counts and sizes by row.
  std::vector<int> slot_, counts_, sizes_, below_;
  int row_of_[kCategorySlots] = {};  // by slot of q: its row
  int rows_ = 0;
  std::vector<int> costs_;  // per labelled tree, one cost per row
};

}  // namespace pruned
}  // namespace dulmet
