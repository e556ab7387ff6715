// Process-wide search state shared by every routine of the tree search.
// Each variable is exported under its own C name so that outside callers
// (and the host) see the same storage the searches use.
#pragma once
#include <cstddef>

namespace dulmet {

// One cell of the level-2 heap: a shared reference to a 3-d array of risks.
struct Tppheap {
  double* bestrisk = nullptr;  // null: the cell refers to nothing
  int ext1 = 0, ext2 = 0, ext3 = 0;  // extents, 1-based in every dimension
};

extern "C" {
// Problem description, set by the driver at the start of every call.
extern int nobs, npred, ndep;
extern int measure, callback, minnodesize, lookaheaddepth, goutunit;
extern int maxlevel, maxilevel;
extern double minh, boundh;

// Class ranges and normalising constants.
extern int maxmaxyi, ntotclass, ntotlcells;
extern double normmss, normrisk;

// Counters written by the searches.
extern int nn, ns, nst, nr, depth;
extern int* nnl;   // indices 0..maxlevel as first set by the driver
extern int* path;  // (npathrows, 2), column-major

// Data and derived arrays, allocated by the driver for one call.
extern int* mspace;       // (nobs, npred)
extern int* predtype;     // (npred)
extern int* ncatx;        // (npred)
extern double* yr;        // (nobs, ndep), measure 0
extern int* yi;           // (nobs, ndep), measures 1 and 3
extern int* maxyi;        // (ndep)
extern double* prior;     // (ntotclass)
extern double* lossm;     // (ntotlcells)
extern int* classfreqy;   // (ntotclass)

// Level-2 heap.
extern Tppheap* pp;       // (npred, npred), column-major
extern int* maxs;         // (npred)
extern int level2heap;
}

// Rows of `path` (the caller's maxdepth); not part of the exported state.
extern int npathrows;

// One column of an (nobs, ...) array, read by 1-based object number.
template <class T>
class ByObject {
 public:
  explicit ByObject(const T* first) : first_(first) {}
  const T& operator[](int o) const { return first_[o - 1]; }

 private:
  const T* first_;
};

// 1-based, column-major accessors in the data's own terms.
inline std::ptrdiff_t column_start(int column, int rows) {
  return (column - 1) * static_cast<std::ptrdiff_t>(rows);
}
inline int ms(int o, int i) { return mspace[column_start(i, nobs) + (o - 1)]; }
inline ByObject<int> mscol(int i) { return ByObject<int>(mspace + column_start(i, nobs)); }
inline int yiv(int o, int k) { return yi[column_start(k, nobs) + (o - 1)]; }
inline int& pathat(int row, int col) { return path[(col - 1) * npathrows + (row - 1)]; }
inline int& nnlat(int level) { return nnl[level]; }
inline bool categorical(int i) { return predtype[i - 1] == 1; }

// The penalty risk of a leaf with fewer than minnodesize objects: the
// single-precision value nearest to 2e20, widened.
inline constexpr double kPenaltyRisk = static_cast<double>(2e20f);

}  // namespace dulmet
