/*
 * Keeps one set of switches, built with the declared defaults on first use and replaced as a
 * whole.
 */
#include "search/accelerations.h"

#include "search/test_seams.h"

namespace dulmet {
namespace {
Accelerations& switches() {
  static Accelerations current;
  return current;
}
}  // namespace

const Accelerations& accelerations() { return switches(); }

void replace_accelerations(const Accelerations& a) { switches() = a; }
}  // namespace dulmet
