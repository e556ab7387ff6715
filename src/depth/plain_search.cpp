// Not built yet: runs no search, leaving the driver's presets.
#include "search/search_calls.h"

extern "C" {
void optmaxdepthtree(const int*, const int*, const int*, double*) {}
}
