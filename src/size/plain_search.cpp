// Not built yet: runs no search, leaving the driver's presets.
#include "search/search_calls.h"

extern "C" {
void optmaxsizetree(const int*, const int*, const int*, const int*, double*) {}
}
