// libFuzzer target: requests built from bytes, passed to mainfunction
// with every array exactly as large as the request declares, so that the
// sanitizers see any read or write beyond it. Checks that the status is
// one of the documented codes, that a rejection leaves every output and
// input as the caller passed it, and that the literal and the accelerated
// searches agree bit for bit, counters included.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "host/entry.h"
#include "search/accelerations.h"
#include "search/dispatch.h"
#include "search/state.h"

namespace {
constexpr double kSentinel = -4242.25;
constexpr int kStatusSentinel = 7777;
constexpr std::int64_t kMaxCells = 1 << 16;  // larger outputs are not worth a run

// An array of exactly `count` doubles on the heap (count may be 0).
struct Doubles {
  std::unique_ptr<double[]> data;
  std::int64_t count = 0;
  explicit Doubles(std::int64_t n, double fill = kSentinel)
      : data(new double[static_cast<std::size_t>(n > 0 ? n : 0)]), count(n > 0 ? n : 0) {
    for (std::int64_t t = 0; t < count; ++t) data[t] = fill;
  }
  Doubles(const Doubles& other) : Doubles(other.count) {
    std::memcpy(data.get(), other.data.get(), sizeof(double) * count);
  }
  Doubles(Doubles&&) = default;
  Doubles& operator=(Doubles&&) = default;
  bool same_bits(const Doubles& other) const {
    return count == other.count &&
           std::memcmp(data.get(), other.data.get(), sizeof(double) * count) == 0;
  }
};

const double kOddValues[] = {std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             2147483647.0, 2147483648.0, -2147483649.0, 1e12, -1e12,
                             0.0, -0.0, -1.0, 0.5, 1000.0};

// Predictors: the searches try every split index between a node's least
// and largest value, so accepted values stay within a few thousand.
const double kOddPredictors[] = {std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity(), 2147483648.0,
                                 -2147483649.0, 1e12, 0.0, -0.0, -3.0, 0.5, 1000.0, 40.0};

double value(FuzzedDataProvider& in, int small_range, bool predictor) {
  if (in.ConsumeIntegralInRange<int>(0, 15) == 0)
    return predictor ? in.PickValueInArray(kOddPredictors) : in.PickValueInArray(kOddValues);
  return in.ConsumeIntegralInRange<int>(1, small_range);
}

int integer(FuzzedDataProvider& in, int lo, int hi, const std::vector<int>& odd) {
  if (in.ConsumeIntegralInRange<int>(0, 15) == 0)
    return odd[in.ConsumeIntegralInRange<std::size_t>(0, odd.size() - 1)];
  return in.ConsumeIntegralInRange<int>(lo, hi);
}

struct Request {
  int nobs, ndep, npred, measurecode, maxsize, maxdepth, minnodesize, algotype;
  double minh, boundh;
  int ntrees, ntreevalues, nnodes;
  std::vector<int> predtype;
  Doubles x{0}, y{0}, prior{0}, lossm{0};
};

// The largest class code of y, or 0 when some code is not a usable one
// (the library then rejects the request before reading priors or losses).
int largest_class(const Request& r) {
  int K = 0;
  for (std::int64_t t = 0; t < r.y.count; ++t) {
    const double v = r.y.data[t];
    if (!(v > -2147483649.0 && v < 2147483648.0) || static_cast<int>(v) < 1) return 0;
    K = std::max(K, static_cast<int>(v));
  }
  return K;
}

// What the chosen search writes: trees and values per tree, before the
// off-by-one changes the fuzzer makes to them.
void needed_outputs(const Request& r, int& ntrees, int& ntreevalues) {
  const dulmet::SearchKind kind = dulmet::choose_search(r.maxsize, r.algotype, 0).kind;
  const bool size = dulmet::is_size_search(kind);
  const int limits = size ? r.maxsize : r.maxdepth;
  ntrees = dulmet::answers_every_limit(kind) ? limits : 1;
  ntreevalues = 5;
  if (dulmet::records_tree(kind))
    ntreevalues = size ? 5 * (2 * r.maxsize - 1)
                       : (r.maxdepth >= 1 && r.maxdepth <= 12 ? 5 * ((1 << r.maxdepth) - 1) : 5);
}

bool build(FuzzedDataProvider& in, Request& r) {
  r.nobs = integer(in, 1, 12, {0, -1, 13});
  r.ndep = integer(in, 1, 2, {0, -1, 3});
  r.npred = integer(in, 0, 3, {-1, 4});
  const int codes[] = {0, 1, 3, 1, 3, 0, 2, 5, 128, 129, 131, 255};
  r.measurecode = in.PickValueInArray(codes);
  const bool size = in.ConsumeBool();
  r.maxsize = size ? integer(in, 1, 6, {0, -1, 40, 100000}) : 0;
  r.maxdepth = integer(in, 1, 5, {0, -1, 12, 31, 32, 1000000});
  r.minnodesize = integer(in, 0, 4, {-1, 100});
  r.algotype = integer(in, 0, 31, {64, 95, 127, -1, 1 << 30});
  const double minhs[] = {0.0, 0.0, 0.05, 0.5, 1.0, -1.0, std::nan("")};
  r.minh = in.PickValueInArray(minhs);
  const double bounds[] = {1e300, 1e300, 0.0, 3.0, 10.5, -1.0, std::nan("")};
  r.boundh = in.PickValueInArray(bounds);

  const std::int64_t nobs = std::max(r.nobs, 0), npred = std::max(r.npred, 0),
                     ndep = std::max(r.ndep, 0);
  r.predtype.assign(static_cast<std::size_t>(std::max<std::int64_t>(npred, 1)), 0);
  for (std::int64_t i = 0; i < npred; ++i) r.predtype[i] = in.ConsumeIntegralInRange<int>(0, 1);
  r.x = Doubles(std::max<std::int64_t>(nobs * npred, 1));
  for (std::int64_t i = 0; i < npred; ++i)
    for (std::int64_t o = 0; o < nobs; ++o)
      r.x.data[i * nobs + o] = value(in, r.predtype[i] == 1 ? 6 : 9, true);
  r.y = Doubles(std::max<std::int64_t>(nobs * ndep, 1));
  const bool classes = (r.measurecode & 127) == 1 || (r.measurecode & 127) == 3;
  for (std::int64_t t = 0; t < nobs * ndep; ++t)
    r.y.data[t] = classes ? value(in, 4, false) : in.ConsumeFloatingPointInRange<double>(-100.0, 100.0);
  if (!classes && in.ConsumeIntegralInRange<int>(0, 7) == 0 && nobs * ndep > 0)
    r.y.data[in.ConsumeIntegralInRange<std::int64_t>(0, nobs * ndep - 1)] = in.PickValueInArray(kOddValues);

  // Priors and losses as many as the expected risk reads.
  const int K = (r.measurecode & 127) == 3 && nobs * ndep > 0 ? largest_class(r) : 0;
  const std::int64_t nclass = K >= 1 && K <= 64 ? ndep * K : 1;
  r.prior = Doubles(nclass);
  for (std::int64_t t = 0; t < nclass; ++t) r.prior.data[t] = in.ConsumeFloatingPointInRange<double>(0.0, 1.0);
  const std::int64_t ncells = K >= 1 && K <= 64 ? ndep * K * K : 1;
  r.lossm = Doubles(ncells);
  for (std::int64_t t = 0; t < ncells; ++t) r.lossm.data[t] = in.ConsumeIntegralInRange<int>(0, 5);

  int ntrees = 1, ntreevalues = 5;
  needed_outputs(r, ntrees, ntreevalues);
  r.ntrees = ntrees + in.ConsumeIntegralInRange<int>(-1, 1) * (in.ConsumeIntegralInRange<int>(0, 3) == 0);
  r.ntreevalues = ntreevalues + in.ConsumeIntegralInRange<int>(-5, 5) * (in.ConsumeIntegralInRange<int>(0, 3) == 0);
  r.nnodes = r.ntreevalues / 5 + in.ConsumeIntegralInRange<int>(-1, 1) * (in.ConsumeIntegralInRange<int>(0, 3) == 0);
  const std::int64_t cells = std::int64_t{std::max(r.nnodes, 0)} * 5 * std::max(r.ntrees, 0);
  return cells <= kMaxCells && r.ntrees <= kMaxCells;
}

// With DULMET_FUZZ_PRINT set, each request is described on stderr, for
// reproducing a finding from its input file.
void describe(const Request& r) {
  std::fprintf(stderr, "nobs %d ndep %d npred %d measure %d maxsize %d maxdepth %d minnodesize %d "
               "algotype %d minh %g boundh %g ntrees %d ntreevalues %d nnodes %d\n", r.nobs, r.ndep,
               r.npred, r.measurecode, r.maxsize, r.maxdepth, r.minnodesize, r.algotype, r.minh,
               r.boundh, r.ntrees, r.ntreevalues, r.nnodes);
  for (std::int64_t t = 0; t < r.x.count; ++t) std::fprintf(stderr, "%s%g", t ? " " : "x ", r.x.data[t]);
  std::fprintf(stderr, "\npredtype");
  for (int p : r.predtype) std::fprintf(stderr, " %d", p);
  for (std::int64_t t = 0; t < r.y.count; ++t) std::fprintf(stderr, "%s%g", t ? " " : "\ny ", r.y.data[t]);
  std::fprintf(stderr, "\n");
}

struct Outcome {
  int status = kStatusSentinel;
  double risk = kSentinel;
  Doubles risks{0}, trees{0}, tree{0};
  int nn = 0, ns = 0, nst = 0, nr = 0, depth = 0;
};

Outcome call(const Request& r) {
  Request in = r;  // the library may not change its inputs; compared below
  Outcome out;
  out.risks = Doubles(std::max(r.ntrees, 0));
  out.trees = Doubles(std::int64_t{std::max(r.nnodes, 0)} * 5 * std::max(r.ntrees, 0));
  out.tree = Doubles(std::int64_t{std::max(r.nnodes, 0)} * 5);
  int measurecode = r.measurecode, maxsize = r.maxsize, maxdepth = r.maxdepth,
      minnodesize = r.minnodesize, algotype = r.algotype, lookahead = 0, nobs = r.nobs,
      ndep = r.ndep, npred = r.npred, spare = 0, ntreevalues = r.ntreevalues,
      ntrees = r.ntrees, nnodes = r.nnodes;
  double minh = r.minh, boundh = r.boundh;
  std::vector<int> predtype = r.predtype;
  mainfunction(in.y.data.get(), in.x.data.get(), &measurecode, &maxsize, &maxdepth, &minnodesize,
               &minh, &algotype, &boundh, &lookahead, in.prior.data.get(), in.lossm.data.get(),
               &nobs, &ndep, &spare, &npred, out.trees.data.get(), out.risks.data.get(),
               &out.risk, out.tree.data.get(), &ntreevalues, &ntrees, &out.status, &nnodes,
               predtype.data());
  if (!in.y.same_bits(r.y) || !in.x.same_bits(r.x) || !in.prior.same_bits(r.prior) ||
      !in.lossm.same_bits(r.lossm) || predtype != r.predtype) {
    std::fprintf(stderr, "an input array was changed\n");
    std::abort();
  }
  out.nn = dulmet::nn;
  out.ns = dulmet::ns;
  out.nst = dulmet::nst;
  out.nr = dulmet::nr;
  out.depth = dulmet::depth;
  return out;
}

bool documented(int status) {
  return status == 45 || (status >= 101 && status <= 117) || status == 120 || status == 121 ||
         status == 122;
}

bool untouched(const Doubles& v) {
  for (std::int64_t t = 0; t < v.count; ++t)
    if (std::memcmp(&v.data[t], &kSentinel, sizeof(double)) != 0) return false;
  return true;
}

[[noreturn]] void fail(const char* what, int status) {
  std::fprintf(stderr, "%s (status %d)\n", what, status);
  std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider in(bytes, size);
  Request r;
  if (!build(in, r)) return 0;
  static const bool print = std::getenv("DULMET_FUZZ_PRINT") != nullptr;
  if (print) describe(r);
  const Outcome fast = call(r);
  if (!documented(fast.status)) fail("undocumented status", fast.status);
  if (fast.status >= 101 && fast.status <= 117) {
    if (fast.risk != kSentinel || !untouched(fast.risks) || !untouched(fast.trees) ||
        !untouched(fast.tree))
      fail("a rejection wrote an output", fast.status);
    return 0;
  }
  if (fast.status != 45) return 0;
  // The literal recursion, where it is cheap, gives the same bits.
  if (r.nobs > 10 || r.maxdepth > 4 || r.maxsize > 5) return 0;
  Outcome literal;
  {
    dulmet::AccelerationScope scope(dulmet::literal_only());
    literal = call(r);
  }
  if (literal.status != fast.status || !literal.risks.same_bits(fast.risks) ||
      !literal.trees.same_bits(fast.trees) || !literal.tree.same_bits(fast.tree) ||
      std::memcmp(&literal.risk, &fast.risk, sizeof(double)) != 0)
    fail("the literal and the accelerated searches differ", fast.status);
  if (literal.nn != fast.nn || literal.ns != fast.ns || literal.nst != fast.nst ||
      literal.nr != fast.nr || literal.depth != fast.depth)
    fail("the literal and the accelerated searches count differently", fast.status);
  return 0;
}
