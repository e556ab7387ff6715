// The bits of the algorithm word `algotype`: which search a request runs
// and how. The R package keeps the same values in R/constants.R, which its
// tests compare with this file.
#pragma once

namespace dulmet {

// Bits 0-1: the search type.
constexpr int kSearchTypeMask = 3;
constexpr int kTypeRisk = 0;            // the optimal risk alone
constexpr int kTypeTree = 1;            // the risk and its tree
constexpr int kTypeBranchAndBound = 2;  // size mode only; depth mode runs type 0

constexpr int kEveryLimitBit = 4;  // every depth or leaf limit up to the one asked
constexpr int kSortedBit = 8;      // unordered predictors split as sorted by risk
constexpr int kLookaheadBit = 16;  // depth mode, type 1: the look-ahead selection

// The caller reads no search-state counters, so a search may skip what
// cannot win and leave nn, ns, nst, nr, depth and nnl at the values the
// driver preset. Every other output stays as without the bit.
constexpr int kCounterFreeBit = 64;
// With kCounterFreeBit, on the depth tree searches (single limit and every
// limit) of misclassification: among the trees of optimal risk, the one
// with the fewest leaves, first in enumeration order among those.
constexpr int kFewestLeavesBit = 32;

// Read only with the counter-free bit: threads inside the call, the number
// of root chunks and the chunk this call solves.
constexpr int kThreadsShift = 8, kThreadsMask = 255;
constexpr int kChunksShift = 16, kChunksMask = 127;
constexpr int kChunkShift = 23, kChunkMask = 127;

inline int search_type(int algotype) { return algotype & kSearchTypeMask; }

}  // namespace dulmet
