// Every threshold of one predictor at a node two split levels above the
// leaves, for misclassification of one response in whole numbers: the
// fewest errors of one side of each threshold with one split of its own,
// kept up to date as the objects join that side one at a time.
//
// For a predictor q and a pair of classes a < b, the running difference of
// a's and b's objects of the side at or below each of q's values (at the
// node) is held in a SuffixExtremes tree. Labelling the low part of q's
// split a and the high part b costs the side's objects less the b's and
// less that difference at the split, so the tree's largest entry gives the
// best such split, and its least the one labelled b, a. Places where the
// side holds no object repeat a neighbour's partition, or leave one part
// empty and cost no less than the side's leaf, so every place can be read.
// One object joining costs a path per tree: a predictor's thresholds cost
// p n log n together, however close they are in risk. The trees are run
// one at a time, so that the one in use stays in cache.
//
// For the expected risk a leaf labelled j costs at least its objects'
// weights w(c, j) = prior(c) loss(c, j) / N(c) added up, less roundings;
// the same trees over those weights' differences give lower bounds of a
// side's least risk split once.
#pragma once
#include <cstdint>
#include <limits>
#include <vector>

#include "counter_free/context.h"
#include "counter_free/node_frame.h"
#include "counter_free/suffix_extremes.h"

namespace dulmet {
namespace counter_free {

class CrossingSweep {
 public:
  explicit CrossingSweep(const Context& c);

  // Whether a node of n objects can be swept within `budget` bytes.
  bool fits(int n, std::size_t budget) const;
  // The node's places in every order (its distinct values); once per node.
  void prepare(const NodeFrame& node);
  // The objects join the side in predictor i's order, from its low end
  // (`ascending`) or its high end. Into fewest[k], k = 1..n: the fewest
  // errors of the first k objects to join split once (no less than their
  // leaf's when no split does better); `stop()`, asked now and then, ends
  // early (the values are then not all set).
  template <class Stop>
  bool sweep(const NodeFrame& node, int i, bool ascending, int* fewest, Stop&& stop);
  // The same for the expected risk: into least[k] a lower bound of the
  // least risk of the first k objects to join split once.
  template <class Stop>
  bool sweep_risks(const NodeFrame& node, int i, bool ascending, double* least, Stop&& stop);

 private:
  void start(const NodeFrame& node, int i, bool ascending, int* fewest);
  // One tree's pass: predictor q, classes a < b.
  void pass(int q, int a, int b, int* fewest);
  void risk_pass(int q, int a, int b, double* least);
  // How far below a side's least risk split once its sum over weights can
  // fall for the roundings of both (the sums' terms are at most `scale_`).
  double margin() const;
  const Context& c_;
  int p_, classes_;
  int n_ = 0, places_ = SuffixExtremes::kBlock;  // places_: of each tree
  std::vector<int> place_;  // by predictor q and object: its place among q's values
  std::vector<int> order_;  // the objects in joining order
  std::vector<int> labels_; // ... and their classes
  std::vector<ExtremesNode> nodes_;
  std::vector<std::int32_t> values_;
  SuffixExtremes tree_;
  std::vector<double> weight_;  // by class c and label j: w(c, j), at c * classes + j
  double scale_ = 0.0;          // the node's objects' largest weights added up
  std::vector<BasicExtremesNode<double>> risk_nodes_;
  std::vector<double> risk_values_;
  BasicSuffixExtremes<double> risk_tree_;
};

template <class Stop>
bool CrossingSweep::sweep(const NodeFrame& node, int i, bool ascending, int* fewest, Stop&& stop) {
  start(node, i, ascending, fewest);
  for (int q = 0; q < p_; ++q)
    for (int a = 0; a < classes_; ++a)
      for (int b = a + 1; b < classes_; ++b) {
        if (stop()) return false;
        pass(q, a, b, fewest);
      }
  return true;
}

template <class Stop>
bool CrossingSweep::sweep_risks(const NodeFrame& node, int i, bool ascending, double* least,
                                Stop&& stop) {
  start(node, i, ascending, nullptr);
  std::fill(least + 1, least + n_ + 1, std::numeric_limits<double>::infinity());
  for (int q = 0; q < p_; ++q)
    for (int a = 0; a < classes_; ++a)
      for (int b = a + 1; b < classes_; ++b) {
        if (stop()) return false;
        risk_pass(q, a, b, least);
      }
  const double m = margin();
  for (int k = 1; k <= n_; ++k) least[k] -= m;
  return true;
}

}  // namespace counter_free
}  // namespace dulmet
