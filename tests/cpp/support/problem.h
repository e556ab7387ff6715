// Test fixtures: small data sets, requests run through the real entry
// routine, and a scope that sets up the search state for direct calls.
#pragma once
#include <cstdint>
#include <vector>

namespace dulmet_test {

struct Data {
  int nobs = 0, npred = 0, ndep = 1;
  std::vector<double> x;  // nobs x npred, column-major
  std::vector<double> y;  // nobs x ndep, column-major
  std::vector<int> predtype;
  std::vector<double> prior, lossm;  // measure 3 only
  double& xat(int o, int i) { return x[(i - 1) * nobs + (o - 1)]; }
};

struct DataRecipe {
  int nobs = 10, npred = 2, ncategorical = 0, values = 4, categories = 3;
  int ndep = 1, classes = 2;
  int measure = 1;  // 0: real responses; 1, 3: class codes (3 adds priors and losses)
};
// Seeded random data; every class 1..classes occurs in each column.
Data make_data(std::uint32_t seed, const DataRecipe& recipe);

struct Options {
  int measurecode = 1, maxsize = 0, maxdepth = 3, minnodesize = 1;
  double minh = 0.0, boundh = 1e300;
  int algotype = 0, lookaheaddepth = 0;
  int ntrees = -1;       // -1: what the search writes
  int ntreevalues = -1;  // -1: what the search needs
};

struct Result {
  int status = 0;
  std::vector<double> risks;
  double risk = 0.0;
  std::vector<double> trees, tree;  // nnodes x 5 x ntrees and nnodes x 5
  int nnodes = 0, ntrees = 0;
  int nn = 0, ns = 0, nst = 0, nr = 0, depth = 0;  // counters after the call
  // Slot k (1-based), value v (1..5) of tree t (1-based) in `trees`.
  double at(int t, int k, int v) const { return trees[(t - 1) * 5 * nnodes + (v - 1) * nnodes + (k - 1)]; }
};

// Runs the request through mainfunction, as the host does.
Result run(const Data& data, const Options& options);

// Sets up the search state for `data` as the driver would (measure,
// limits, arrays, thresholds) and tears it down on destruction.
class StateScope {
 public:
  StateScope(const Data& data, const Options& options);
  ~StateScope();
  StateScope(const StateScope&) = delete;
  StateScope& operator=(const StateScope&) = delete;
  std::vector<int> root() const;

 private:
  std::vector<int> mspace_, predtype_, ncatx_, yi_, maxyi_, classfreqy_, nnl_, path_;
  std::vector<double> yr_, prior_, lossm_;
};

}  // namespace dulmet_test
