// Registration with R: one .C routine with its argument types, and no
// dynamic lookup, so R reaches nothing else in the library.
#include <R.h>
#include <R_ext/Rdynload.h>
#include <Rinternals.h>

#include "host/entry.h"

namespace {
// Position 15 is a spare that is never read; .C accepts no "any" type,
// so it is declared integer.
R_NativePrimitiveArgType mainfunction_types[25] = {
    REALSXP, REALSXP, INTSXP, INTSXP,  INTSXP,  INTSXP,  REALSXP, INTSXP,  REALSXP,
    INTSXP,  REALSXP, REALSXP, INTSXP, INTSXP,  INTSXP,  INTSXP,  REALSXP, REALSXP,
    REALSXP, REALSXP, INTSXP,  INTSXP, INTSXP,  INTSXP,  INTSXP};

const R_CMethodDef c_methods[] = {
    {"mainfunction", reinterpret_cast<DL_FUNC>(&mainfunction), 25, mainfunction_types},
    {nullptr, nullptr, 0, nullptr}};
}  // namespace

extern "C" void R_init_Dulmet(DllInfo* dll) {
  R_registerRoutines(dll, c_methods, nullptr, nullptr, nullptr);
  R_useDynamicSymbols(dll, FALSE);
}
