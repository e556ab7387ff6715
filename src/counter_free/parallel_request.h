// How a counter-free request asks for threads and for one chunk of the
// root's splits, in algotype bits above the search-type bits. They are read
// only with the "counters not needed" bit set.
#pragma once
#include "search/algotype.h"
#include <limits>

namespace dulmet {

struct Parallelism {
  int threads = 1;  // workers inside the call; 0 and 1 mean one
  int chunks = 0;   // 0: the root tries all its splits
  int chunk = 0;    // which contiguous share of the root's splits, 0-based
  // A chunk's splits must cost strictly less than this at the deepest
  // limit: a risk some split before the chunk is known to reach.
  double reached_before = std::numeric_limits<double>::infinity();
};

inline Parallelism parallelism_of(int algotype) {
  const unsigned bits = static_cast<unsigned>(algotype);
  Parallelism p;
  p.threads = static_cast<int>((bits >> kThreadsShift) & kThreadsMask);
  if (p.threads < 1) p.threads = 1;
  p.chunks = static_cast<int>((bits >> kChunksShift) & kChunksMask);
  p.chunk = static_cast<int>((bits >> kChunkShift) & kChunkMask);
  return p;
}

// Roots of fewer split levels are solved whole, by one thread, whatever
// the threads and chunks asked.
inline constexpr int kLeastSharedLevels = 3;

// A chunk index must name one of the chunks.
inline bool parallelism_valid(const Parallelism& p) {
  return (p.chunks == 0 && p.chunk == 0) || p.chunk < p.chunks;
}

}  // namespace dulmet
