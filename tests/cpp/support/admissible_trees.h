// The rules that make a tree admissible, for the brute-force oracles: the
// data as the oracles see them, the leaf value of a node, whether a node
// may be split, and whether some split of the data makes a given
// partition. Written apart from the library's split routines.
#pragma once
#include <vector>

#include "support/problem.h"

namespace dulmet_test {
using Objects = std::vector<int>;

int value_of(const Data& d, int o, int i);
bool is_categorical(const Data& d, int i);
// The number of categories: the largest code of the predictor.
int categories_of(const Data& d, int i);
double heterogeneity(const Objects& objects);
// The node's risk as a leaf, the penalty below minnodesize.
double leaf_value(const Objects& objects, int minnodesize);
bool may_split(const Objects& objects, int level, int maxlevel, int minnodesize);
// Some split of predictor i sends exactly `left` to the left child.
bool predictor_sends_left(const Data& d, int i, const Objects& left, const Objects& right);
bool some_split_sends_left(const Data& d, const Objects& left, const Objects& right);
}  // namespace dulmet_test
