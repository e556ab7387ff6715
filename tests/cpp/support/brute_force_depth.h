// Test-only oracles for the depth searches, written from the data itself
// rather than from the library's split routines. They need the search
// state of the same data set up (StateScope), for the leaf risks and the
// homogeneity test.
#pragma once
#include <string>
#include <vector>

#include "support/problem.h"

namespace dulmet_test {

// The lowest risk over every admissible tree rooted at (level, objects)
// with no leaf below `maxlevel`, found by listing every such tree. The
// object lists stay ascending, as the search's stable partitions keep
// them, so leaf risks match the search's bit for bit. Categorical
// predictors must have 1..31 categories.
double brute_force_depth_risk(const Data& data, int maxlevel, int minnodesize, int level,
                              const std::vector<int>& objects);

// What a depth search counts on the node: nodes visited, valid splits,
// levels reached, walking every split index it tries in its order. With
// `skips_second_child`, as the recording search and the bound do, the
// second child of a split (the larger, or the left one on equal counts)
// is passed over unless the first one's risk is below the best so far.
struct VisitCounts {
  long nn = 0, ns = 0;
  int depth = 0;
};
VisitCounts depth_search_visits(const Data& data, int maxlevel, int minnodesize, int level,
                                const std::vector<int>& objects, bool skips_second_child = false);

// Slots of a full-layout record, five values each, slot 1 first.
using Record = std::vector<double>;
Record record_of(const Result& r, int tree = 1);

// Checks a full-layout record of at most `levels` levels for the root
// node: each split's children sit at offsets 1 and 2^(levels-1-L), each
// split is one the leaf rule allows and holds the sum of its children's
// risks, each leaf its objects' risk, and every slot outside the tree is
// empty. With `shallower_blocks` a block may instead hold the layout of
// fewer levels (a record copied from a smaller depth limit). Empty string
// when well formed, else what is wrong.
std::string check_depth_record(const Data& data, const Record& record, int levels,
                               int minnodesize, bool shallower_blocks = false);

}  // namespace dulmet_test
