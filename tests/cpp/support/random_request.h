// Random requests for differential tests: every algorithm word 0..31, the
// three measures, limits that reach deep, node sizes and homogeneity
// thresholds that stop nodes, and data with ties planted on purpose
// (duplicate and constant columns, mirrored objects, few response values,
// sums of squares that round below zero). The estimated work of the
// exhaustive search is capped, so a few hundred requests stay quick.
#pragma once
#include <random>
#include <string>

#include "support/problem.h"

namespace dulmet_test {
struct RandomRequest {
  Data data;
  Options options;
  std::string description;  // enough to rebuild the case by eye
};

RandomRequest random_request(std::mt19937& rng);

// Depth-limited count-measure requests (algotype 0, 1, 4 or 5) with
// unordered predictors of many categories and few objects each: categories
// absent from the data or from most nodes, codes that no subset sends
// left, twin categories with the same objects (ties between subsets),
// mixed with ordered predictors; misclassification or expected risk.
RandomRequest random_factor_request(std::mt19937& rng);
}  // namespace dulmet_test
