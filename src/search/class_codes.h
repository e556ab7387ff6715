// Class codes of the misclassification count. The count depends only on
// how many objects of a node share a class, never on the class numbers,
// while the class-count scratch of every node holds one counter per code
// up to the largest. Codes beyond the number of response cells (so that
// most of them cannot occur) are replaced by their ranks among the codes
// that occur, which keeps every risk, tree and counter as it is.
#pragma once
#include <cstdint>

namespace dulmet {
// Renumbers `codes` (cells values, each >= 1, largest `largest`) when
// `largest` exceeds `cells`; returns the largest code afterwards. Throws
// std::bad_alloc when the scratch for the ranks cannot be had.
int compact_class_codes(int* codes, std::int64_t cells, int largest);
}  // namespace dulmet
