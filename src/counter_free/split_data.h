// What both counter-free depth engines read of the predictors, taken once
// from the search state: the sizes, the node-size and depth limits, the
// split-space columns and every predictor's value order. Objects are 0-based.
#pragma once
#include <cstdint>
#include <vector>

#include "rules/leaf_rule.h"

namespace dulmet {
namespace counter_free {

struct SplitData {
  int n = 0, p = 0, ndep = 0;
  int minnodesize = 0, maxlevel = 0;
  // p columns of n split-space values: the search state's array, read in
  // place, which outlives every engine of the call.
  const int* values = nullptr;
  std::vector<int> order;  // p columns of n objects, ascending value, then object
  // By predictor: 1 when an earlier ordered predictor splits every set the
  // same way (split_copies.h); empty when not marked.
  std::vector<unsigned char> copies;
  bool any_copy = false;

  const int* column(int q) const { return values + static_cast<std::int64_t>(q) * n; }
  const int* sorted(int q) const { return order.data() + static_cast<std::int64_t>(q) * n; }
  bool copy(int q) const { return any_copy && copies[q]; }
};

// Per column of the n x p `values`, the objects in ascending value, ties
// in object order: the value orders both counter-free engines split.
void fill_value_orders(const int* values, int n, int p, std::vector<int>& order);

// The sizes, limits and columns of the current driver call; the value
// orders are left to the caller, which may go without them.
void take_split_data(SplitData& s);

}  // namespace counter_free
}  // namespace dulmet
