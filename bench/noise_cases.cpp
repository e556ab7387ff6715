// Pure-noise classification on many objects at two split levels (the R
// front end's maxdepth 3), where the cost of a node two levels above the
// leaves shows how it grows with the objects. Algotype 33 is the default
// fit's smallest-tree step (the depth search that counts leaves); the
// counter side leaves bit 32 unread, so run these with --bit64_only.
#include "mode_cases.h"

namespace dulmet_bench {

std::vector<ModeCase> noise_mode_cases() {
  using S = Source;
  return {
      {S::noise, "10000x10/c2", 2, 0, 1, 33, {}},
      {S::noise, "30000x10/c2", 2, 0, 1, 33, {}},
      {S::noise, "100000x10/c2", 2, 0, 1, 33, {}},
      {S::noise, "10000x10/c2", 2, 0, 1, 1, {}},
      {S::noise, "30000x10/c2", 2, 0, 1, 1, {}},
      {S::noise, "100000x10/c2", 2, 0, 1, 1, {}},
      {S::noise, "30000x10/c3", 2, 0, 1, 33, {}},
      {S::noise, "3000x10/c3", 2, 0, 3, 1, {}},
      {S::noise, "10000x10/c3", 2, 0, 3, 1, {}},
      {S::noise, "30000x10/c3", 2, 0, 3, 1, {}},
  };
}

}  // namespace dulmet_bench
