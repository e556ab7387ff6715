// The hooks no host acts on, the same no-ops for every hook layer (the
// shipped one, R's and the tests' recording one), so each layer defines
// only the hooks it gives a meaning.
#include "hooks/callbacks.h"

extern "C" {
// No output is ever pending on a unit, so flushing has nothing to do.
void outputprogresss(const int*) {}
void outputprogressp(const int*) {}
void outputalgorithmdetails() {}
void writeinterruptwarning() {}
void writeheader() {}
void warning() {}
int getexternveryhomogeneous() { return 0; }
}
