// A request through mainfunction whose outputs start filled with a
// sentinel and carry guard cells past their ends, so a test sees every
// value the library wrote and any write beyond the caller's arrays.
#pragma once
#include <vector>

#include "support/problem.h"

namespace dulmet_test {

// The entry routine's signature, for calling a copy reached by dlsym.
using MainFunction = void (*)(double*, double*, int*, int*, int*, int*, double*, int*, double*,
                              int*, double*, double*, int*, int*, void*, int*, double*, double*,
                              double*, double*, int*, int*, int*, int*, int*);

struct RawRequest {
  static constexpr double kSentinel = -4242.25;
  static constexpr int kStatusSentinel = 7777;
  static constexpr int kGuard = 8;

  Data data;
  Options options;
  // Declared sizes as passed to the library; size_outputs() allocates the
  // arrays for them (a test may declare more than it allocates).
  int ntrees = 1, ntreevalues = 5, nnodes = 1;
  int status = kStatusSentinel;
  double risk = kSentinel;
  std::vector<double> trees, risks, tree;  // each with kGuard extra cells

  // ntrees and ntreevalues from the options (-1 gives 1 and 5), nnodes =
  // ntreevalues / 5; outputs sized for them.
  RawRequest(const Data& data, const Options& options);
  void size_outputs();
  void call(MainFunction entry);
  void call();  // the statically linked entry

  // Value v (1..5) of slot k of tree block t, all 1-based.
  double block(int t, int k, int v) const { return trees[(t - 1) * 5 * nnodes + (v - 1) * nnodes + (k - 1)]; }
  bool guards_intact() const;
  bool outputs_untouched() const;  // every output cell, risk included, still the sentinel
};

}  // namespace dulmet_test
