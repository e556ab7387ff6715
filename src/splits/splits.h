// Split enumeration: the split-index space, per-node index ranges, and the
// partition of a node by one split.
#pragma once
#include <cstdint>

namespace dulmet {
// Candidate total of a node: sum of maxm(i) - minm(i), wrapping, only ever
// compared with zero.
int candidate_total(const int* minm, const int* maxm, int npred);

// Upper (exclusive) split index of a categorical predictor with `ncat`
// categories: 2^(ncat-1) as a 32-bit shift, 0 outside 1..32.
inline int categorical_index_limit(int ncat) {
  if (ncat < 1 || ncat > 32) return 0;
  return static_cast<int>(static_cast<std::uint32_t>(1) << (ncat - 1));
}

// Whether category c goes left under subset mask j.
inline bool category_left(int c, int j) {
  return c >= 1 && c <= 32 && ((static_cast<std::uint32_t>(j) >> (c - 1)) & 1u);
}
}  // namespace dulmet

extern "C" {
void getminmaxmspace(const int* n, const int* list, int* minm, int* maxm);
int getvalidsplitany(const int* j, const int* i, const int* n, const int* list, int* nleft,
                     int* left, int* nright, int* right);
int getvalidsplit(const int* j, const int* i, const int* n, const int* list, int* nleft, int* left,
                  int* nright, int* right);
int getvalidsplitcat(const int* j, const int* i, const int* n, const int* list, int* nleft,
                     int* left, int* nright, int* right);
int maxnnodes(const int* s);
int maxnleaves(const int* d);

// Sorted scanning over the distinct values of one predictor.
void qsortobjindex(int* a, const int* lo, const int* hi, const int* n, const int* i);
void setupvalidnextsplit(int* splitvalue, const int* i, const int* n, const int* list, int* nleft,
                         int* left, int* nright, int* right);
int getvalidnextsplit(int* splitvalue, const int* i, const int* n, int* nleft, int* nright,
                      const int* left);
}
