/*
 * Splits one search into chunks by packing chunk and thread numbers into the algorithm word, runs
 * each chunk as its own call and merges the results. Both runners keep the original word in base
 * and build every chunk's word from it, because the fields are added with OR and an earlier
 * chunk's bits would remain.
 */
#include "support/root_chunks.h"

#include <algorithm>
#include <cstddef>

#include "search/algotype.h"

namespace dulmet_test {

int with_threads(int algotype, int threads) {
  return algotype | dulmet::kCounterFreeBit | threads << dulmet::kThreadsShift;
}

int with_chunk(int algotype, int chunks, int chunk) {
  return algotype | chunks << dulmet::kChunksShift | chunk << dulmet::kChunkShift;
}

// Needs at least one chunk, and all of them with the same number of limits and nodes. Strict
// comparisons let the earliest chunk win a tie.
Result combine_chunks(const std::vector<Result>& chunks) {
  Result out = chunks[0];
  const std::size_t limits = out.risks.size();
  const std::size_t block = static_cast<std::size_t>(5) * out.nnodes;
  const bool per_limit = out.ntrees > 1;
  if (!per_limit) {
    for (const Result& r : chunks)
      if (r.risks[limits - 1] < out.risks[limits - 1]) out = r;
    return out;
  }
  for (std::size_t l = 1; l < limits; ++l) {
    const Result* best = &chunks[0];
    for (const Result& r : chunks)
      if (r.risks[l] < best->risks[l]) best = &r;
    // If the limit below has risk 10 and the chunks offer 7, 5 and 5, the second chunk's tree is
    // taken; if none is under 10, the previous tree block is repeated.
    const bool better = best->risks[l] < out.risks[l - 1];
    out.risks[l] = best->risks[l];
    const double* from = better ? &best->trees[l * block] : &out.trees[(l - 1) * block];
    std::copy(from, from + block, out.trees.begin() + l * block);
  }
  std::copy(out.trees.end() - block, out.trees.end(), out.tree.begin());
  return out;
}

Result run_in_chunks(const Data& data, Options options, int chunks) {
  const int base = options.algotype;
  std::vector<Result> parts;
  for (int k = 0; k < chunks; ++k) {
    options.algotype = with_chunk(with_threads(base, 1 + k % 2), chunks, k);
    parts.push_back(run(data, options));
  }
  // A search the library runs whole refuses every chunk; the caller then
  // runs it in one call. A chunk refused beside answered ones is returned
  // as it came, so the difference shows.
  const auto refused = [](const Result& r) { return r.status == 117; };
  if (std::any_of(parts.begin(), parts.end(), refused)) {
    if (!std::all_of(parts.begin(), parts.end(), refused)) return *std::find_if(parts.begin(), parts.end(), refused);
    options.algotype = with_threads(base, 1);
    return run(data, options);
  }
  return combine_chunks(parts);
}

Result run_in_chunks_in_order(const Data& data, Options options, int chunks) {
  const int base = options.algotype;
  std::vector<Result> parts;
  for (int k = 0; k < chunks; ++k) {
    options.algotype = with_chunk(with_threads(base, 1), chunks, k);
    parts.push_back(run(data, options));
    if (parts.back().status != 45) return parts.back();
    // Later chunks start from the lowest deepest-limit risk so far; std::min keeps a weaker chunk
    // from loosening the bound.
    options.boundh = std::min(options.boundh, parts.back().risks.back());
  }
  return combine_chunks(parts);
}

}  // namespace dulmet_test
