// Data with real-valued predictors, coded as the R front end codes a
// numeric column: each value by its rank among the column's distinct
// values (1 for the smallest), as an ordered predictor.
#pragma once
#include <string>

#include "bench_data.h"

namespace dulmet_bench {

// The directory of the continuous files: $DULMET_CONTINUOUS_DIR, else
// "continuous" next to the binarised files' directory, else
// ../shared/data/continuous. Empty when none exists.
std::string continuous_data_dir();

// A file of lines "label v1 v2 ...": label + 1 is the class, every column
// rank-coded. Null when the file is absent or malformed (`why` says which).
// For the expected risk the priors are the class shares and every wrong
// class costs 1, as the front end sets them when it is given a loss alone.
// The name under which the iris data, shipped with the benchmark, are read.
inline const char kIrisFile[] = "iris.txt";

const BenchData* continuous_data(const std::string& file, std::string* why);

// Seeded: `nobs` objects of `npred` uniform predictors, rank-coded, and a
// real response of a few steps in two predictors plus noise.
BenchData regression_data(int nobs, int npred);

}  // namespace dulmet_bench
