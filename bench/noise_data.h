// Pure-noise classification: uniform predictors, every value distinct and
// rank-coded as the R front end codes a numeric column, and classes drawn
// independently of them. No split pays much, so every threshold of the root
// is a near tie and a search cannot pass over many of them.
#pragma once
#include <string>

#include "bench_data.h"

namespace dulmet_bench {

// "NxP/cK": N objects, P predictors, K classes drawn uniformly; priors the
// class shares and a loss matrix that costs mistaking class k for any other
// k + 1 (for the expected risk). Seeded; false on a malformed shape.
bool noise_data(const std::string& shape, BenchData* out);

}  // namespace dulmet_bench
