/*
 * Gives the shared search variables their storage, with zero or null as start values. Pointers
 * stay null until a call's arrays exist, so the accessors in the header must not be used before
 * then.
 */
#include "search/state.h"

namespace dulmet {
extern "C" {
int nobs = 0, npred = 0, ndep = 0;
int measure = 0, callback = 0, minnodesize = 0, lookaheaddepth = 0, goutunit = 0;
int maxlevel = 0, maxilevel = 0;
double minh = 0.0, boundh = 0.0;
int maxmaxyi = 0, ntotclass = 0, ntotlcells = 0;
double normmss = 0.0, normrisk = 0.0;
int nn = 0, ns = 0, nst = 0, nr = 0, depth = 0;
int* nnl = nullptr;
int* path = nullptr;
int* mspace = nullptr;
int* predtype = nullptr;
int* ncatx = nullptr;
double* yr = nullptr;
int* yi = nullptr;
int* maxyi = nullptr;
double* prior = nullptr;
double* lossm = nullptr;
int* classfreqy = nullptr;
Tppheap* pp = nullptr;
int* maxs = nullptr;
int level2heap = 0;
}
int npathrows = 0;
}  // namespace dulmet
