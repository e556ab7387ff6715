/*
 * Builds data sets with rank-coded predictors, from text files, the built-in iris rows or a seeded
 * generator. Both routes first fill a column-major BenchData with raw values and rank-code it at
 * the end. File data also get priors and losses derived from their class codes, while the
 * generated set gets only a real response.
 */
#include "continuous_data.h"

#include "iris_rows.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace dulmet_bench {
namespace {
bool is_dir(const std::string& path) {
  struct stat s;
  return stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

// Column `values` replaced by the ranks of its distinct values.
void rank_code(double* values, int n) {
  std::vector<int> order(n);
  std::iota(order.begin(), order.end(), 0);
  // The sort moves indices, not values, because the ranks must go back to the original positions.
  // Ties may come out in any order since they share a rank.
  std::sort(order.begin(), order.end(), [&](int a, int b) { return values[a] < values[b]; });
  std::vector<double> ranks(n);
  int rank = 0;
  for (int t = 0; t < n; ++t) {
    // The rank rises only when the value changes: 3.5, 1.0, 3.5 become 2, 1, 2.
    if (t == 0 || values[order[t]] != values[order[t - 1]]) ++rank;
    ranks[order[t]] = rank;
  }
  std::copy(ranks.begin(), ranks.end(), values);
}

void rank_code_all(BenchData& d) {
  for (int i = 0; i < d.npred; ++i) rank_code(d.x.data() + static_cast<std::size_t>(i) * d.nobs, d.nobs);
}

// Taking a plain istream lets the same parser read a file and the iris rows held in a string.
bool read_rows(std::istream& in, std::vector<std::vector<double>>& rows, std::string* why) {
  std::string line;
  long number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::istringstream fields(line);
    std::vector<double> row;
    for (double v; fields >> v;) row.push_back(v);
    if (!fields.eof()) {
      *why = "line " + std::to_string(number) + ": not a number";
      return false;
    }
    if (row.empty()) continue;
    if (!rows.empty() && row.size() != rows.front().size()) {
      *why = "line " + std::to_string(number) + ": column count differs";
      return false;
    }
    // The label plus 1 later serves as a class code and, less 1, as an index into the priors, so
    // negative or fractional labels such as 1.5 are refused here.
    if (row[0] < 0 || row[0] != static_cast<int>(row[0])) {
      *why = "line " + std::to_string(number) + ": label not a count";
      return false;
    }
    rows.push_back(std::move(row));
  }
  if (rows.empty() || rows.front().size() < 2) {
    *why = "no objects or no predictors";
    return false;
  }
  return true;
}

// Class shares as priors, unit losses off the diagonal.
void plain_expected_risk(BenchData& d) {
  // The highest code sets K, so a label that is skipped still gets an entry. Labels 0, 0, 2 give K
  // = 3 and priors 2/3, 0, 1/3.
  const int K = static_cast<int>(*std::max_element(d.classes.begin(), d.classes.end()));
  d.prior.assign(K, 0.0);
  for (double c : d.classes) d.prior[static_cast<int>(c) - 1] += 1.0 / d.nobs;
  d.lossm.assign(static_cast<std::size_t>(K) * K, 1.0);
  for (int k = 0; k < K; ++k) d.lossm[static_cast<std::size_t>(k) * K + k] = 0.0;
}
}  // namespace

std::string continuous_data_dir() {
  if (const char* env = std::getenv("DULMET_CONTINUOUS_DIR"); env && is_dir(env)) return env;
  const std::string binary = binary_data_dir();
  if (!binary.empty()) {
    // Keeps the path up to and including its last slash, so "../shared/data/binary" leads to
    // "../shared/data/continuous". Without a slash, npos + 1 wraps to 0 and the name stands alone.
    const std::string sibling = binary.substr(0, binary.find_last_of('/') + 1) + "continuous";
    if (is_dir(sibling)) return sibling;
  }
  return is_dir("../shared/data/continuous") ? "../shared/data/continuous" : "";
}

const BenchData* continuous_data(const std::string& file, std::string* why) {
  static BenchData loaded;  // one set per process: each case runs in a child of its own
  std::vector<std::vector<double>> rows;
  bool read = false;
  if (file == kIrisFile) {  // shipped with the benchmark
    std::istringstream in(iris_rows());
    read = read_rows(in, rows, why);
  } else {
    const std::string dir = continuous_data_dir();
    if (dir.empty()) {
      *why = "no data directory ../shared/data/continuous";
      return nullptr;
    }
    std::ifstream in(dir + "/" + file);
    if (!in) {
      *why = dir + "/" + file + " not found";
      return nullptr;
    }
    read = read_rows(in, rows, why);
  }
  if (!read) {
    *why = file + ": " + *why;
    return nullptr;
  }
  BenchData d;
  d.name = file.substr(0, file.find_last_of('.'));
  d.nobs = static_cast<int>(rows.size());
  d.npred = static_cast<int>(rows.front().size()) - 1;
  d.x.resize(static_cast<std::size_t>(d.nobs) * d.npred);
  d.predtype.assign(d.npred, 0);
  for (int o = 0; o < d.nobs; ++o) {
    d.classes.push_back(rows[o][0] + 1.0);
    for (int i = 0; i < d.npred; ++i) d.x[static_cast<std::size_t>(i) * d.nobs + o] = rows[o][i + 1];
  }
  // The raw rows are no longer needed once copied; dropping them here frees their memory before
  // the ranking allocates its own arrays.
  rows.clear();
  rank_code_all(d);
  plain_expected_risk(d);
  // The static is replaced only after a complete load, so a failed call leaves the previous set
  // intact. A successful one overwrites the data behind pointers returned earlier.
  loaded = std::move(d);
  return &loaded;
}

BenchData regression_data(int nobs, int npred) {
  std::uint64_t state = 20261223;
  auto unit = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // The shift leaves 53 bits, the precision of a double, and dividing by 2^53 gives a value from
    // 0 up to but not including 1.
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  BenchData d;
  d.name = "uniform" + std::to_string(nobs) + "x" + std::to_string(npred);
  d.nobs = nobs;
  d.npred = npred;
  d.predtype.assign(npred, 0);
  d.x.resize(static_cast<std::size_t>(nobs) * npred);
  // The predictors are drawn before the noise, column by column, so changing either dimension
  // changes the noise as well.
  for (double& v : d.x) v = unit();
  for (int o = 0; o < nobs; ++o) {
    // Reads the first two columns, so npred must be at least 2.
    const double a = d.x[o], b = d.x[static_cast<std::size_t>(nobs) + o];
    // With a = 0.2 and b = 0.7 the response is 1 + 2 plus noise below 1.
    d.real.push_back((a < 0.3 ? 1.0 : 3.0) + (b < 0.6 ? 0.0 : 2.0) + unit());
  }
  // Must follow the response loop, whose thresholds 0.3 and 0.6 apply to the raw uniform values,
  // not to ranks starting at 1.
  rank_code_all(d);
  return d;
}

}  // namespace dulmet_bench
