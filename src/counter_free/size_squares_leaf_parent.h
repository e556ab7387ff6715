// Parents of leaves in the size-limited search for sums of squares on
// ordered predictors: the node's value orders swept once per predictor
// with screened sums, and only splits that may still win evaluated in the
// children's object order, the first strictly best kept.
#pragma once
#include <memory>
#include <vector>

#include "counter_free/squares_data.h"
#include "counter_free/squares_frame.h"
#include "counter_free/squares_leaf_parent.h"

namespace dulmet {
namespace counter_free {

class SizeSquaresLeafParent {
 public:
  // Null unless the current request qualifies: sums of squares of finite
  // sums, every predictor ordered.
  static std::unique_ptr<SizeSquaresLeafParent> for_request();

  enum class Answer { leaf, split, unknown };
  // The node (n objects of the 1-based ascending `list`, of leaf risk h):
  // a leaf when no split is strictly below h, else the first strictly
  // least split, first in order (1-based predictor, threshold); unknown
  // where the sweep cannot tell.
  Answer best(int n, const int* list, double h, int& predictor, int& split);

 private:
  SizeSquaresLeafParent() = default;
  void take_node(int n, const int* list);

  SquaresData d_;
  std::unique_ptr<SquaresLeafParent> solver_;
  SquaresFrame node_;
  std::vector<unsigned char> in_node_;  // by object
};

}  // namespace counter_free
}  // namespace dulmet
