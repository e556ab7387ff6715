#include "engines/engines.h"

#include "search/accelerations.h"
#include "search/state.h"

namespace dulmet {
// An external measure is a hook the engines do not call in the same way.
bool engines::usable() { return callback == 0 && accelerations().any(); }
}  // namespace dulmet
