/*
 * Holds the one installed Seams pointer, not owned here; with none installed, accelerations()
 * falls back to default settings.
 */
#include "search/seams.h"

#include "search/test_seams.h"

namespace dulmet {
namespace {
Seams* installed = nullptr;
}  // namespace

Seams* installed_seams() { return installed; }

const Accelerations& accelerations() {
  static const Accelerations defaults;
  return installed ? installed->accelerations : defaults;
}

void install_seams(Seams* seams) { installed = seams; }
}  // namespace dulmet
