// The pairs of predictors of a node two split levels above the leaves on
// two-valued data of one response column, four pairs at a time in wide
// registers: each pair's four cells divided out exactly (no screening),
// the same operations in the same order as one pair at a time, so every
// leaf risk and every sum has the same bits; each side keeps the least.
#pragma once

namespace dulmet {
namespace counter_free {

// One node's sums and sides, by position among its varying predictors.
struct PairRows {
  int count = 0;                   // varying predictors
  const int* varying = nullptr;    // their positions in the tables
  int p = 0;                       // the tables' predictors
  const double* total = nullptr;   // count, sum, sum of squares
  const double* singles = nullptr; // p cells
  const double* pairs = nullptr;   // p x p cells, a < b used
  // By varying position: the side holding the marked value (1) and the
  // other (0), their best so far, lowered here, and whether they may split.
  double* best1 = nullptr;
  double* best0 = nullptr;
  const unsigned char* open1 = nullptr;
  const unsigned char* open0 = nullptr;
};

// True when wide_pair_rows may run on this processor.
bool wide_pair_rows_available();
void wide_pair_rows(const PairRows& r);

}  // namespace counter_free
}  // namespace dulmet
