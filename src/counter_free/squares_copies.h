// Ordered predictors that split every object set as an earlier one does:
// their values in the same or the reverse order of the earlier one's. Each
// of their splits has the same two sides as one of the earlier predictor's
// (swapped when reversed), so the same risk, which the earlier split
// reached first: such a split is never the first strictly best, and the
// search passes the predictor over.
#pragma once

#include "counter_free/squares_data.h"

namespace dulmet {
namespace counter_free {

// Fills d.copies from the columns and value orders (d.order filled).
void mark_copies(SquaresData& d);

}  // namespace counter_free
}  // namespace dulmet
