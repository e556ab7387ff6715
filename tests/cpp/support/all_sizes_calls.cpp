/*
 * Calls one all-sizes search directly on the root node, with every object in it. The counters and
 * path are globals, so they are cleared before the call and copied into the result after it.
 */
#include "support/all_sizes_calls.h"

#include <algorithm>

#include "search/search_calls.h"
#include "search/state.h"

namespace dulmet_test {

std::vector<double> AllSizesRun::tree(int s) const {
  // Sizes vary fastest in the buffer: with S = 3, the first value of slot 2 for size 2 is read
  // from index 16 and written to index 5.
  const int slots = 2 * S - 1;
  std::vector<double> out(5 * static_cast<std::size_t>(slots));
  for (int k = 1; k <= slots; ++k)
    for (int v = 1; v <= 5; ++v)
      out[5 * (k - 1) + (v - 1)] = trees[(s - 1) + static_cast<std::size_t>(S) * ((v - 1) + 5 * (k - 1))];
  return out;
}

AllSizesRun run_all_sizes(AllSizesRoutine routine, int S, double preset) {
  using namespace dulmet;
  nn = ns = nst = nr = depth = 0;
  std::fill(nnl, nnl + npathrows, 0);
  std::fill(path, path + 2 * npathrows, 0);
  AllSizesRun r;
  r.S = S;
  // At least one size is allocated, since S = 0 would make the slot count 2S - 1 negative.
  const int size = std::max(S, 1);
  r.risk.assign(size, preset);
  r.trees.assign(static_cast<std::size_t>(size) * 5 * (2 * size - 1), -1.0);
  r.counts.assign(size, 0);
  std::vector<int> root(nobs);
  for (int o = 0; o < nobs; ++o) root[o] = o + 1;
  const int level = 0, n = nobs;
  switch (routine) {
    case AllSizesRoutine::all: optmaxsizetreeall(&level, &n, root.data(), &S, r.risk.data()); break;
    case AllSizesRoutine::alltest:
      optmaxsizetreealltest(&level, &n, root.data(), &S, r.risk.data());
      break;
    case AllSizesRoutine::tall:
      optmaxsizetreetall(&level, &n, root.data(), &S, r.risk.data(), r.trees.data(), r.counts.data());
      break;
  }
  r.nn = nn;
  r.ns = ns;
  r.nr = nr;
  r.depth = depth;
  r.nnl.assign(nnl, nnl + npathrows);
  return r;
}

HeapScope::HeapScope(const Data& d, int maxsize, int algotype) {
  const int unit = 0, nobs = d.nobs, npred = d.npred;
  // An empty vector may have a null data pointer, so the setup gets the address of a real zero.
  const double none = 0.0;
  setuplevel2heap(&unit, d.x.empty() ? &none : d.x.data(), &nobs, &npred, &maxsize, &algotype);
}

HeapScope::~HeapScope() { deletelevel2heap(); }

}  // namespace dulmet_test
