// A request's root cut into chunks, each solved by its own call, and the
// chunks' answers combined in enumeration order as a caller combines them.
#pragma once
#include <vector>

#include "support/problem.h"

namespace dulmet_test {
// `algotype` with the counter-free bit and `threads` threads inside the call.
int with_threads(int algotype, int threads);
// `algotype` solving chunk `chunk` of `chunks` root chunks.
int with_chunk(int algotype, int chunks, int chunk);

// Per limit the lowest risk, its tree from the first chunk reaching it when
// it beats the limit below, else the tree of the limit below; one tree: the
// first chunk of lowest risk.
Result combine_chunks(const std::vector<Result>& chunks);

// Runs every chunk of `chunks`, chunk k with 1 + k % 2 threads, and
// combines their answers; where every chunk is refused (status 117: the
// library runs that search whole), runs the request in one call instead.
Result run_in_chunks(const Data& data, Options options, int chunks);

// The chunks one after another, as a caller that learns from each: chunk k
// with `boundh` the lowest risk at the deepest limit of chunks 0..k-1 (the
// request's own for chunk 0), one thread each, combined.
Result run_in_chunks_in_order(const Data& data, Options options, int chunks);
}  // namespace dulmet_test
