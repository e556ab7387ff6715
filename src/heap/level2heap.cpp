// Not built yet: the heap is never wanted.
#include "search/search_calls.h"
#include "search/state.h"

extern "C" {
void setuplevel2heap(const int*, const double*, const int*, const int*, const int*, const int*) {
  dulmet::level2heap = 0;
}
void deletelevel2heap() {}
}
