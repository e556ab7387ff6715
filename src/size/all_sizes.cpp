// Not built yet: runs no search, leaving the driver's presets.
#include "search/search_calls.h"

extern "C" {
void optmaxsizetreeall(const int*, const int*, const int*, const int*, double*) {}
void optmaxsizetreealltest(const int*, const int*, const int*, const int*, double*) {}
void optmaxsizetreetall(const int*, const int*, const int*, const int*, double*, double*, int*) {}
}
