// The shipped hooks: no reporting, never interrupted, no external measure.
#include "hooks/callbacks.h"

extern "C" {
void echoinput(const int*, const int*, const double*) {}
void setupcallbacks(const int*) {}
void writeheap2allocation(const int*, const int*, const int*) {}
void outputprogress(const int*, const int*) {}
// Callers stop on a nonzero value, so the constant 0 lets a search run through all its splits.
int isinterrupted() { return 0; }
int isabortpending() { return 0; }
// A constant that reads neither argument, so it says nothing about the objects passed.
double getexternheterogeneity(const int*, const int*) { return 0.0; }
void outputalgorithmdetailsx(const int*, const double*, const int*, const int*, const int*,
                             const int*, const int*, const int*, const int*) {}
void closecallbacks(const int*) {}
}
