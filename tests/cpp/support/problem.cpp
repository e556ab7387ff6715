/*
 * Builds small random data sets and gives two ways to use them: a full request through
 * mainfunction, with output buffers sized to match, or direct calls to search routines after
 * StateScope has pointed the dulmet globals at its own arrays. The outputs and counters of a
 * request end up in Result. Because the globals are shared, only one StateScope may be alive at a
 * time.
 */
#include "support/problem.h"

#include <algorithm>
#include <random>

#include "host/entry.h"
#include "measures/measures.h"
#include "search/state.h"

namespace dulmet_test {

Data make_data(std::uint32_t seed, const DataRecipe& recipe) {
  // All draws come from this one generator in sequence, so changing their order or number changes
  // the data a seed stands for.
  std::mt19937 rng(seed);
  Data d;
  d.nobs = recipe.nobs;
  d.npred = recipe.npred;
  d.ndep = recipe.ndep;
  d.x.resize(static_cast<std::size_t>(d.nobs) * d.npred);
  d.predtype.assign(d.npred, 0);
  for (int i = 1; i <= d.npred; ++i) {
    const bool cat = i > d.npred - recipe.ncategorical;
    d.predtype[i - 1] = cat ? 1 : 0;
    std::uniform_int_distribution<int> value(1, cat ? recipe.categories : recipe.values);
    for (int o = 1; o <= d.nobs; ++o) d.xat(o, i) = value(rng);
  }
  d.y.resize(static_cast<std::size_t>(d.nobs) * d.ndep);
  if (recipe.measure == 0) {
    std::uniform_real_distribution<double> value(-2.0, 5.0);
    for (double& v : d.y) v = value(rng);
    return d;
  }
  std::uniform_int_distribution<int> cls(1, recipe.classes);
  for (int k = 0; k < d.ndep; ++k) {
    // The first objects take classes 1, 2 and so on before the shuffle, so that no class is absent
    // from a column; this needs nobs to be at least classes.
    for (int o = 0; o < d.nobs; ++o)
      d.y[k * d.nobs + o] = (o < recipe.classes) ? o + 1 : cls(rng);
    std::shuffle(d.y.begin() + k * d.nobs, d.y.begin() + (k + 1) * d.nobs, rng);
  }
  if (recipe.measure == 3) {
    std::uniform_real_distribution<double> p(0.1, 1.0), l(0.5, 3.0);
    const int K = recipe.classes;
    for (int k = 0; k < d.ndep * K; ++k) d.prior.push_back(p(rng));
    for (int k = 0; k < d.ndep; ++k)
      for (int j = 0; j < K; ++j)
        for (int c = 0; c < K; ++c) d.lossm.push_back(c == j ? 0.0 : l(rng));
  }
  return d;
}

namespace {
bool records(const Options& o) {
  const int type = o.algotype & 3;
  if (o.maxsize != 0) return type == 1 && !(o.algotype & 8);
  return type == 1;
}
bool every_limit(const Options& o) {
  const int type = o.algotype & 3;
  if (o.maxsize != 0) return (type == 0 || type == 1) && (o.algotype & 4) && !(o.algotype & 8);
  if (type == 1) return (o.algotype & 4) && !(o.algotype & 8) && !(o.algotype & 16);
  return type == 0 && (o.algotype & 4) && !(o.algotype & 8);
}
}  // namespace

Result run(const Data& data, const Options& o) {
  Result r;
  const int limits = o.maxsize != 0 ? o.maxsize : o.maxdepth;
  r.ntrees = o.ntrees >= 0 ? o.ntrees : (every_limit(o) ? limits : 1);
  int ntreevalues = o.ntreevalues;
  // A binary tree of S leaves has 2S - 1 nodes, and one of D levels at most 2^D - 1: maxsize 3
  // gives 25 values in 5 slots, maxdepth 3 gives 35 in 7.
  if (ntreevalues < 0)
    ntreevalues = !records(o) ? 5 : o.maxsize != 0 ? 5 * (2 * o.maxsize - 1)
                                                   : 5 * ((1 << o.maxdepth) - 1);
  r.nnodes = ntreevalues / 5;
  // At least one element is kept so that data() is a usable pointer even when ntrees or nnodes is
  // 0.
  r.risks.assign(std::max(r.ntrees, 1), 0.0);
  r.trees.assign(static_cast<std::size_t>(std::max(r.nnodes, 1)) * 5 * std::max(r.ntrees, 1), 0.0);
  r.tree.assign(static_cast<std::size_t>(std::max(r.nnodes, 1)) * 5, 0.0);
  Data d = data;
  if (d.prior.empty()) d.prior.push_back(0.0);
  if (d.lossm.empty()) d.lossm.push_back(0.0);
  if (d.x.empty()) d.x.push_back(0.0);
  if (d.predtype.empty()) d.predtype.push_back(0);
  // mainfunction takes its scalars by address, so it gets local copies and the caller's options
  // stay as they were.
  int measurecode = o.measurecode, maxsize = o.maxsize, maxdepth = o.maxdepth,
      minnodesize = o.minnodesize, algotype = o.algotype, lookahead = o.lookaheaddepth;
  double minh = o.minh, boundh = o.boundh;
  int nobs = d.nobs, ndep = d.ndep, npred = d.npred, spare = 0;
  int ntrees = r.ntrees, nnodes = r.nnodes;
  mainfunction(d.y.data(), d.x.data(), &measurecode, &maxsize, &maxdepth, &minnodesize, &minh,
               &algotype, &boundh, &lookahead, d.prior.data(), d.lossm.data(), &nobs, &ndep,
               &spare, &npred, r.trees.data(), r.risks.data(), &r.risk, r.tree.data(),
               &ntreevalues, &ntrees, &r.status, &nnodes, d.predtype.data());
  r.nn = dulmet::nn;
  r.ns = dulmet::ns;
  r.nst = dulmet::nst;
  r.nr = dulmet::nr;
  r.depth = dulmet::depth;
  return r;
}

StateScope::StateScope(const Data& d, const Options& o) {
  using namespace dulmet;
  nobs = d.nobs;
  npred = d.npred;
  ndep = d.ndep;
  // Measure code 129 gives measure 1 with callback 1.
  measure = o.measurecode & 127;
  callback = (o.measurecode >> 7) & 1;
  minnodesize = o.minnodesize;
  minh = o.minh;
  boundh = o.boundh;
  maxlevel = o.maxdepth - 1;
  maxilevel = std::max(o.maxdepth - 4, 0);
  // Each split adds one leaf, so S leaves reach level S - 1 at most: maxsize 2 with maxdepth 3
  // lowers maxlevel from 2 to 1.
  if (o.maxsize != 0 && o.maxsize < o.maxdepth) maxlevel = o.maxsize - 1;
  nn = ns = nst = nr = depth = 0;
  nnl_.assign(o.maxdepth, 0);
  path_.assign(2 * o.maxdepth, 0);
  npathrows = o.maxdepth;
  nnl = nnl_.data();
  path = path_.data();
  mspace_.resize(std::max<std::size_t>(d.x.size(), 1));
  for (std::size_t t = 0; t < d.x.size(); ++t) mspace_[t] = static_cast<int>(d.x[t]);
  predtype_ = d.predtype;
  predtype_.push_back(0);
  ncatx_.assign(d.npred + 1, 0);
  // The category count is the highest code in the column, not the number of distinct codes: codes
  // 1 and 3 give 3.
  for (int p = 0; p < d.npred; ++p)
    if (d.predtype[p] == 1)
      ncatx_[p] = static_cast<int>(*std::max_element(d.x.begin() + p * d.nobs, d.x.begin() + (p + 1) * d.nobs));
  mspace = mspace_.data();
  predtype = predtype_.data();
  ncatx = ncatx_.data();
  // root() reads dulmet::nobs, so it must follow the assignment above.
  const std::vector<int> all = root();
  const int n = d.nobs;
  if (measure == 0) {
    yr_ = d.y;
    yr = yr_.data();
    normmss = getheterogeneity(&n, all.data()) * minh / d.nobs;
    return;
  }
  yi_.resize(d.y.size());
  for (std::size_t t = 0; t < d.y.size(); ++t) yi_[t] = static_cast<int>(d.y[t]);
  yi = yi_.data();
  const int K = *std::max_element(yi_.begin(), yi_.end());
  maxyi_.assign(d.ndep, K);
  maxyi = maxyi_.data();
  maxmaxyi = K;
  if (measure == 3) {
    ntotclass = d.ndep * K;
    ntotlcells = d.ndep * K * K;
    prior_ = d.prior;
    lossm_ = d.lossm;
    prior = prior_.data();
    lossm = lossm_.data();
    classfreqy_.assign(ntotclass, 0);
    classfreqy = classfreqy_.data();
    getclassfreq(&n, all.data(), classfreqy);
    normrisk = getheterogeneity(&n, all.data()) * minh;
  }
}

StateScope::~StateScope() {
  using namespace dulmet;
  // The pointers lead into this object's vectors, which are freed right after this body; clearing
  // them keeps later code from using dead storage. Scalars such as nobs keep their values.
  nnl = path = mspace = predtype = ncatx = yi = maxyi = classfreqy = nullptr;
  yr = prior = lossm = nullptr;
}

std::vector<int> StateScope::root() const {
  std::vector<int> list(dulmet::nobs);
  for (int o = 0; o < dulmet::nobs; ++o) list[o] = o + 1;
  return list;
}

}  // namespace dulmet_test
