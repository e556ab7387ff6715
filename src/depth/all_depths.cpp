// Not built yet: runs no search, leaving the driver's presets.
#include "search/search_calls.h"

extern "C" {
void optmaxdepthtreeall(const int*, const int*, const int*, double*) {}
void optmaxdepthtreetall(const int*, const int*, const int*, double*, double*, const int*) {}
}
