// Registration with R: one .Fortran routine with its argument types, and no
// dynamic lookup, so R reaches nothing else in the library. .Fortran passes
// every argument by reference, as mainfunction takes them.
#include <R.h>
#include <R_ext/Rdynload.h>
#include <Rinternals.h>

#include "host/entry.h"

namespace {
// R refuses a vector of another type before the call, so an integer vector
// never reaches a routine that reads it as doubles. Position 15 is a spare
// that is never read; R copies every argument back as its declared type and
// has no type for "anything", so the spare is a plain integer.
R_NativePrimitiveArgType mainfunction_types[25] = {
    REALSXP, REALSXP, INTSXP, INTSXP,  INTSXP,  INTSXP,  REALSXP, INTSXP,  REALSXP,
    INTSXP,  REALSXP, REALSXP, INTSXP, INTSXP,  INTSXP,  INTSXP,  REALSXP, REALSXP,
    REALSXP, REALSXP, INTSXP,  INTSXP, INTSXP,  INTSXP,  INTSXP};

const R_FortranMethodDef fortran_methods[] = {
    {"mainfunction", reinterpret_cast<DL_FUNC>(&mainfunction), 25, mainfunction_types},
    {nullptr, nullptr, 0, nullptr}};
}  // namespace

extern "C" void R_init_Dulmet(DllInfo* dll) {
  R_registerRoutines(dll, nullptr, nullptr, fortran_methods, nullptr);
  R_useDynamicSymbols(dll, FALSE);
}
