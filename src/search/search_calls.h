// The search routines the driver dispatches to, by their exported names.
#pragma once

extern "C" {
// All arguments come by address, the scalars included, in this and the other searches; level and n
// are dereferenced, so they must not be null.
void optmaxdepthtree(const int* level, const int* n, const int* list, double* risk);
void optmaxdepthtreet(const int* level, const int* n, const int* list, double* risk, double* tree,
                      const int* position);
void optmaxdepthtreesortp(const int* level, const int* n, const int* list, double* risk);
void optmaxdepthtreetsortp(const int* level, const int* n, const int* list, double* risk,
                           double* tree, const int* position);
void optmaxdepthtreeall(const int* level, const int* n, const int* list, double* risks);
void optmaxdepthtreetall(const int* level, const int* n, const int* list, double* risks,
                         double* trees, const int* position);
void getoptmaxdepthtreebound(const int* level, const int* n, const int* list, double* bound);

void optmaxsizetree(const int* level, const int* n, const int* list, const int* S, double* risk);
// tree needs room for 2S - 1 slots of five doubles, as many nodes as a binary tree with S leaves
// has: S = 4 asks for 7 slots, or 35 doubles.
void optmaxsizetreet(const int* level, const int* n, const int* list, const int* S, double* risk,
                     double* tree, int* nodecount);
void optmaxsizetreebb(const int* level, const int* n, const int* list, const int* S,
                      double* risk);
// risks holds one value for each leaf budget 1..S.
void optmaxsizetreeall(const int* level, const int* n, const int* list, const int* S,
                       double* risks);
void optmaxsizetreealltest(const int* level, const int* n, const int* list, const int* S,
                           double* risks);
// For S = 3, risks and nodecounts take 3 values each and trees takes 3 x 5 x 5 = 75 doubles, with
// the size varying fastest.
void optmaxsizetreetall(const int* level, const int* n, const int* list, const int* S,
                        double* risks, double* trees, int* nodecounts);

void setuplevel2heap(const int* logunit, const double* x, const int* nobs, const int* npred,
                     const int* maxsize, const int* algotype);
void deletelevel2heap();
}
