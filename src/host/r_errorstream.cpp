/*
 * Prints text on R's error stream; "%s" keeps its percent signs literal.
 */
#include <R_ext/Print.h>

#include "hooks/errorstream.h"

namespace dulmet {
void write_error_stream(const char* text) { REprintf("%s", text); }
}  // namespace dulmet
