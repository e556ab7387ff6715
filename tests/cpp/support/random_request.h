// Random requests for differential tests: every algorithm word 0..31, the
// three measures, limits that reach deep, node sizes and homogeneity
// thresholds that stop nodes, and data with ties planted on purpose
// (duplicate and constant columns, mirrored objects, few response values,
// sums of squares that round below zero). The estimated work of the
// exhaustive search is capped, so a few hundred requests stay quick.
#pragma once
#include <cstdint>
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

// Sums-of-squares requests of the depth-limited kinds (algotype 0, 1, 4, 5)
// on ordered predictors, with responses of one family.
enum class Responses {
  spread,          // reals without ties
  whole_numbers,   // 0..3: many ties, every sum exact
  halves,          // multiples of 0.5 and 0.25: exact, negative too
  decimals,        // 20 + multiples of 0.1: ties whose sums round
  offset_whole,    // 1e6 + 0..3: exact values, sums that round
  offset_noise,    // 1e8 + noise: sums of squares that round below zero
};
RandomRequest random_squares_request(std::mt19937& rng, Responses family);
// Depth-limited count-measure requests (algotype 0, 1, 4 or 5) with
// unordered predictors of many categories and few objects each: categories
// absent from the data or from most nodes, codes that no subset sends
// left, twin categories with the same objects (ties between subsets),
// mixed with ordered predictors; misclassification or expected risk.
RandomRequest random_factor_request(std::mt19937& rng);
// The same with other ranges ({low, high}, both included). Whole numbers:
// misclassification of one response only.
struct FactorRange {
  int few_categories[2] = {2, 5};  // drawn three times in ten
  int categories[2] = {6, 12};
  int ordered[2] = {0, 2};
  int objects[2] = {10, 60};  // half the requests; the others by category count
  int depths[2] = {2, 5};     // lowered while the estimated work exceeds the cap
  double work_cap = 3e7;
  bool whole_numbers = false;
};
RandomRequest random_factor_request_within(std::mt19937& rng, const FactorRange& range);
// A step response on the first two predictors, the last predictor a copy
// of the first (their splits tie), on `offset`, plus `noise` times normal noise.
Data step_response(int nobs, int npred, int values, double offset, double noise, std::uint32_t seed);
}  // namespace dulmet_test
