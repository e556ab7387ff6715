// Algotype bit 64: the caller reads no search-state counters, so a search
// may skip what cannot win and leave nn, ns, nst, nr, depth and nnl at the
// values the driver preset. Every other output stays as without the bit.
#pragma once

namespace dulmet {
constexpr int kCounterFreeBit = 64;
}  // namespace dulmet
