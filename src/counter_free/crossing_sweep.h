// Every threshold of one predictor at a node two split levels above the
// leaves, for misclassification of one response in whole numbers: the
// fewest errors of one side of each threshold with at most one split of its
// own, kept up to date as the objects join that side one at a time.
//
// For a side, a predictor q and a pair of classes a < b, the running
// difference of a's and b's objects of the side at or below each of q's
// values (at the node) is held in a SuffixExtremes tree. Labelling the low
// part of q's split a and the high part b costs the side's objects less the
// b's and less that difference at the split, so the tree's largest entry
// gives the best such split, and its least the one labelled b, a. Places
// where the side holds no object repeat a neighbour's partition, or leave
// one part empty and cost no less than the side's leaf, so every place can
// be read. One object joining costs a path per tree and pair of its class:
// a predictor's thresholds cost p n log n together, however close they are.
#pragma once
#include <cstdint>
#include <vector>

#include "counter_free/context.h"
#include "counter_free/node_frame.h"
#include "counter_free/suffix_extremes.h"

namespace dulmet {
namespace counter_free {

class CrossingSweep {
 public:
  explicit CrossingSweep(const Context& c);

  // Whether the trees of a node of n objects are worth holding: bytes
  // within `budget`.
  bool fits(int n, std::size_t budget) const;
  // The node's places in every order (its distinct values); once per node.
  void prepare(const NodeFrame& node);
  // The side starts empty; objects join it in predictor i's order, from its
  // low end (`ascending`) or its high end.
  void start(const NodeFrame& node, int i, bool ascending);
  // The next object of that order joins the side.
  void join();
  // The side's fewest errors: as one leaf, and with one split (not below).
  int leaf_errors() const;
  int split_errors() const;
  int size() const { return joined_; }

 private:
  const Context& c_;
  int p_, classes_, pairs_;
  int n_ = 0, leaves_ = 1, joined_ = 0;  // leaves_: places of each tree
  std::vector<int> place_;  // by predictor q and object: its place among q's values
  std::vector<int> path_;   // by step along the joining order: the object's places, p each
  std::vector<int> order_;  // the objects in joining order
  std::vector<int> counts_; // the side's class counts
  std::vector<ExtremesNode> nodes_;
  std::vector<std::int32_t> values_;
  std::vector<SuffixExtremes> trees_;  // by predictor and pair (q * pairs + pair)
  std::vector<int> pair_a_, pair_b_;   // the classes of each pair
};

}  // namespace counter_free
}  // namespace dulmet
