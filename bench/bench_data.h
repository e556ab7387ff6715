// Data sets the benchmark searches: binarised benchmark files and a fixed
// generated set.
#pragma once
#include <string>
#include <vector>

namespace dulmet_bench {

struct BenchData {
  std::string name;
  int nobs = 0, npred = 0;
  std::vector<double> x;  // nobs x npred, column-major
  std::vector<double> classes;  // class codes 1..K
  std::vector<double> real;     // real response; empty when the set has none
  // Priors (one per class) and a K x K column-major loss matrix (row: true
  // class, column: assigned class) for measure 3; empty when the set has none.
  std::vector<double> prior, lossm;
  std::vector<int> predtype;    // 0 ordered, 1 categorical
};

// The directory of the binarised files: $DULMET_DATA_DIR, else
// ../shared/data/binary from the working directory, else the same path
// from the repository that holds these sources. Empty when none exists.
std::string binary_data_dir();

// A file of lines "label v1 v2 ...", all 0/1: label + 1 is the class and
// every column an ordered predictor. Null when the file is absent or
// malformed (`why` says which).
const BenchData* binary_data(const std::string& file, std::string* why);

// Seeded: ordered predictors with many values, a few categorical ones, a
// class response and a real response that both depend on the predictors,
// and unequal priors with an asymmetric loss matrix for the classes.
const BenchData& generated_data();

}  // namespace dulmet_bench
