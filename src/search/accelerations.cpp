#include "search/accelerations.h"

namespace dulmet {
Accelerations& accelerations() {
  static Accelerations switches;
  return switches;
}
}  // namespace dulmet
