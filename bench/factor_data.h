// Generated data with one unordered predictor of many categories, as an R
// factor reaches the library, beside a few ordered predictors.
#pragma once
#include <string>

#include "bench_data.h"

namespace dulmet_bench {

// "NxL+P/cK": N objects, a factor of L categories (every one present), P
// ordered predictors of many values, K classes. Each category leans to a
// class of its own and each ordered predictor shifts with the class, so
// both kinds of split pay; with "/noise" appended, classes, categories and
// values are drawn independently. Seeded; false on a malformed shape.
bool factor_data(const std::string& shape, BenchData* out);

}  // namespace dulmet_bench
