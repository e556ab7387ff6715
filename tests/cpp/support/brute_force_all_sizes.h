// Test-only oracle and record checks for the all-sizes size searches,
// written from the data itself rather than from the library's split
// routines. They need the search state of the same data set up
// (StateScope), for the leaf risks and the homogeneity test.
#pragma once
#include <string>
#include <vector>

#include "support/problem.h"

namespace dulmet_test {

// Entry s (s = 1..S) is the lowest risk over every admissible tree of at
// most s leaves rooted at the root node, with no leaf below `maxlevel`,
// found by listing every such tree. A tree's risk is summed as left child
// plus right child at every split, as the searches sum it. Categorical
// predictors must have 1..31 categories.
std::vector<double> brute_force_all_sizes(const Data& data, int maxlevel, int minnodesize, int S);

// Slots of one compact tree, five values each, slot 1 first.
using Slots = std::vector<double>;

// Checks a compact record for the root node: each split is a valid one of
// the node it sits at, its left child in the next slot and its right child
// past the left subtree, and holds the sum of its children's risks; each
// leaf holds its objects' risk; no leaf lies below `maxlevel`; the tree
// has at most `leaves` leaves and exactly `nodecount` slots. Empty string
// when well formed, else what is wrong.
std::string check_size_record(const Data& data, const Slots& slots, int nodecount, int leaves,
                              int maxlevel, int minnodesize);

}  // namespace dulmet_test
