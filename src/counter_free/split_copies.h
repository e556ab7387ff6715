// Ordered predictors that split every object set as an earlier one does:
// their values in the same or the reverse order of the earlier one's. Each
// of their splits has the same two sides as one of the earlier predictor's
// (swapped when reversed), so the same risk and, below it, the same
// subtrees, which the earlier split reached first: such a split is never
// the first strictly best, and every depth engine passes the predictor over.
// Unordered predictors are never marked.
#pragma once

#include <vector>

#include "counter_free/split_data.h"

namespace dulmet {
namespace counter_free {

// Fills s.copies from the columns and value orders; without orders (empty
// s.order) every predictor must hold at most two values. `categories`: per
// predictor, above 0 for an unordered one; empty when every one is ordered.
void mark_copies(SplitData& s, const std::vector<int>& categories = {});

}  // namespace counter_free
}  // namespace dulmet
