// Algotype bit 64: the caller reads no search-state counters, so a search
// may skip what cannot win and leave nn, ns, nst, nr, depth and nnl at the
// values the driver preset. Every other output stays as without the bit.
#pragma once

namespace dulmet {
constexpr int kCounterFreeBit = 64;
// With kCounterFreeBit, on the depth tree searches (single limit and every
// limit) of misclassification: among the trees of optimal risk, the one
// with the fewest leaves, first in enumeration order among those.
constexpr int kFewestLeavesBit = 32;
// The driver routes the bit to searches that leave the counters at their
// presets (tests check the presets only while this holds).
constexpr bool kCounterFreeRouted = true;
}  // namespace dulmet
