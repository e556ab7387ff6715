/*
 * Ranks codes by sorting a copy, dropping repeats and finding each code by binary search.
 */
#include "search/class_codes.h"

#include <algorithm>
#include <vector>

namespace dulmet {
int compact_class_codes(int* codes, std::int64_t cells, int largest) {
  // Codes 7, 900, 7 have largest 900 over three cells and become 1, 2, 1.
  if (cells < 1 || largest <= cells) return largest;
  std::vector<int> present(codes, codes + cells);
  std::sort(present.begin(), present.end());
  present.erase(std::unique(present.begin(), present.end()), present.end());
  for (std::int64_t t = 0; t < cells; ++t)
    codes[t] = static_cast<int>(std::lower_bound(present.begin(), present.end(), codes[t]) -
                                present.begin()) + 1;
  return static_cast<int>(present.size());
}
}  // namespace dulmet
