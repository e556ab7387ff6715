// With leaves counted on misclassification: whether some tree of at most
// three leaves, or some caterpillar of a few more, could classify every
// object of a node correctly. Such a
// tree is a leaf, one split, or one split with a pure leaf on one side and
// one split below the other; the pure side can be taken as long as a value
// order allows, since a smaller rest splits as cleanly. Minimum node sizes
// and homogeneity rules are ignored: they only remove trees, so a "no"
// holds for the search too.
#pragma once
#include <vector>

#include "counter_free/context.h"
#include "counter_free/node_frame.h"

namespace dulmet {
namespace counter_free {

class ThreeLeafCheck {
 public:
  explicit ThreeLeafCheck(const Context& c);

  // False only when no tree of at most three leaves has risk 0 at `node`
  // (ordered predictors with value orders in the frame).
  bool may_reach_zero(const NodeFrame& node);
  // False only when no caterpillar of at most `leaves` leaves (a leaf
  // beside every split) has risk 0 at `node`: pure sides are cut off, the
  // largest a value order allows from either end of a predictor, until
  // the rest splits clean. Costs (2 predictors)^(leaves - 2) such cuts.
  bool caterpillar_may_reach_zero(const NodeFrame& node, int leaves);
  // False only when no tree of two split levels has risk 0 at `node`: no
  // threshold leaves both sides one class or two split by one threshold.
  bool two_levels_may_reach_zero(const NodeFrame& node);

 private:
  bool same_class(int a, int b) const { return key_[a] == key_[b]; }
  // How many objects from one end of predictor q's order share the first
  // one's class, ending where the value changes (0 when no such place);
  // n when the whole node is one class.
  int pure_run(const NodeFrame& node, int q, bool from_low) const;
  // The search once the node's class count (at most three) is known, with
  // the objects of each class counted in key_count_.
  bool some_tree_pure(const NodeFrame& node, int classes);
  // The marked objects are one class, or two split by one threshold.
  bool rest_splits_clean(const NodeFrame& node) const;
  // pure_run over the marked objects alone, of two classes or more: the
  // first `run` of them from one end of q's order share a class and a
  // threshold cuts after them (0 when none).
  int rest_run(const NodeFrame& node, int q, bool from_low) const;
  int first_marked(const NodeFrame& node, int q, bool from_low) const;
  // Whether the first `count` objects of q's order (or all but them) split
  // clean.
  bool prefix_clean(const NodeFrame& node, int q, int count, bool prefix);
  // Unmarks the first `run` marked objects from one end of q's order, and
  // marks the last `run` unmarked again.
  void cut_run(const NodeFrame& node, int q, bool from_low, int run);
  void restore_run(int run);
  // The marked objects, of `classes` classes (their objects counted in
  // key_count_) reach risk 0 in a caterpillar of at most `leaves` leaves.
  bool peel(const NodeFrame& node, int leaves, int classes);

  const Context& c_;
  std::vector<int> key_;  // by object: its class, one number for all response columns
  std::vector<int> key_count_;  // by class number: its objects in the node checked
  std::vector<unsigned char> in_rest_;
  std::vector<int> peeled_;  // the objects cut off, latest last
  std::vector<int> cuts_;    // the places where a predictor's value changes
};

}  // namespace counter_free
}  // namespace dulmet
