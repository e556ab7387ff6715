// libFuzzer target: requests built from bytes, passed to mainfunction
// with every array exactly as large as the request declares, so that the
// sanitizers see any read or write beyond it. Checks that the status is
// one of the documented codes, that a rejection leaves every output and
// input as the caller passed it, that the literal and the accelerated
// searches agree bit for bit, counters included, and that the counter-free
// searches (one thread, three, the root in chunks combined) give counter
// mode's outputs. Requests whose exhaustive search would take more than a
// moment are made shallower first, so that long runs meet no timeout.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "host/entry.h"
#include "search/algotype.h"
#include "search/dispatch.h"
#include "search/state.h"
#include "search/status_codes.h"
#include "search/test_seams.h"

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

// Priors and losses at the ends of the double range, and ones the
// counter-free searches must refuse.
const double kOddPriors[] = {1e307, 1e306, 8e307, std::numeric_limits<double>::max(), 1e300,
                             1e-300, 1e-150, std::numeric_limits<double>::denorm_min(), 1e20,
                             0.0, -1.0, std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
const double kOddLosses[] = {1e50, 3e49, 1e300, std::numeric_limits<double>::max(), 1e-300,
                             std::numeric_limits<double>::denorm_min(), 1e200, 1e-50,
                             -1.0, std::numeric_limits<double>::infinity()};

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

// Split indices of the data, summed over predictors: `range` as the literal
// search enumerates them (every index between a column's least and largest
// value, every subset of categories), `distinct` as partitions of the
// objects. Values the request check refuses cost nothing.
struct SplitCounts {
  double range = 0.0, distinct = 0.0;
};

SplitCounts split_counts(const Request& r) {
  SplitCounts s;
  for (int i = 0; i < std::max(r.npred, 0); ++i) {
    std::vector<double> v;
    for (int o = 0; o < std::max(r.nobs, 0); ++o) {
      const double x = r.x.data[static_cast<std::int64_t>(i) * r.nobs + o];
      if (x > -2147483649.0 && x < 2147483648.0) v.push_back(std::trunc(x));
    }
    if (v.empty()) continue;
    std::sort(v.begin(), v.end());
    const double distinct = static_cast<double>(std::unique(v.begin(), v.end()) - v.begin());
    if (r.predtype[i] == 1) {
      const double subsets = std::pow(2.0, std::min(v.back(), 60.0) - 1.0);
      s.range += subsets;
      s.distinct += subsets;
    } else {
      s.range += v.back() - v.front();
      s.distinct += distinct - 1.0;
    }
  }
  return s;
}

// Nodes times splits an exhaustive search visits, roughly, when each node
// branches `branching` ways: every split opens two searches one level
// down (and one per leaf budget), for as many levels as objects allow.
double search_work(const Request& r, double branching) {
  const int n = std::max(r.nobs, 1);
  const bool size = r.maxsize > 0;
  const int limit = size ? std::min(r.maxsize, r.maxdepth) : r.maxdepth;
  const int levels = std::min(limit, n) - 1;
  if (levels <= 0) return n;
  double budgets = 1.0;
  if (size) budgets = std::min({static_cast<double>(r.maxsize), static_cast<double>(n), std::pow(2.0, levels)});
  return n * (split_counts(r).range + 1.0) * std::pow(2.0 * branching * budgets, levels - 1);
}

constexpr double kWorkCap = 3e5;  // a fraction of a second under the sanitizers

double accelerated_work(const Request& r) { return search_work(r, split_counts(r).distinct); }
double literal_work(const Request& r) { return search_work(r, split_counts(r).range); }

// Odd priors and losses, read after everything else so that inputs made
// before they existed keep their meaning.
void odd_weights(FuzzedDataProvider& in, Request& r) {
  const std::size_t priors = sizeof kOddPriors / sizeof *kOddPriors;
  const std::size_t losses = sizeof kOddLosses / sizeof *kOddLosses;
  if (in.ConsumeIntegralInRange<int>(0, 3) != 3) return;
  for (std::int64_t t = 0; t < r.prior.count; ++t) {
    const std::size_t k = in.ConsumeIntegralInRange<std::size_t>(0, priors);
    if (k < priors) r.prior.data[t] = kOddPriors[k];
  }
  for (std::int64_t t = 0; t < r.lossm.count; ++t) {
    const std::size_t k = in.ConsumeIntegralInRange<std::size_t>(0, losses);
    if (k < losses) r.lossm.data[t] = kOddLosses[k];
  }
}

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
  r.nobs = integer(in, 1, 12, {0, -1, 13, 14});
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

  // Too much work for a run that must go on for hours: fewer levels.
  while (r.maxdepth > 1 && accelerated_work(r) > kWorkCap) r.maxdepth = std::min(r.maxdepth - 1, 31);
  int ntrees = 1, ntreevalues = 5;
  needed_outputs(r, ntrees, ntreevalues);
  r.ntrees = ntrees + in.ConsumeIntegralInRange<int>(-1, 1) * (in.ConsumeIntegralInRange<int>(0, 3) == 0);
  r.ntreevalues = ntreevalues + in.ConsumeIntegralInRange<int>(-5, 5) * (in.ConsumeIntegralInRange<int>(0, 3) == 0);
  r.nnodes = r.ntreevalues / 5 + in.ConsumeIntegralInRange<int>(-1, 1) * (in.ConsumeIntegralInRange<int>(0, 3) == 0);
  const std::int64_t cells = std::int64_t{std::max(r.nnodes, 0)} * 5 * std::max(r.ntrees, 0);
  odd_weights(in, r);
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
  for (std::int64_t t = 0; t < r.prior.count; ++t) std::fprintf(stderr, "%s%g", t ? " " : "\nprior ", r.prior.data[t]);
  for (std::int64_t t = 0; t < r.lossm.count; ++t) std::fprintf(stderr, "%s%g", t ? " " : "\nlossm ", r.lossm.data[t]);
  std::fprintf(stderr, "\n");
}

struct Outcome {
  int status = kStatusSentinel;
  double risk = kSentinel;
  Doubles risks{0}, trees{0}, tree{0};
  int nn = 0, ns = 0, nst = 0, nr = 0, depth = 0;
  bool same_outputs(const Outcome& o) const {
    return status == o.status && risks.same_bits(o.risks) && trees.same_bits(o.trees) &&
           tree.same_bits(o.tree) && std::memcmp(&risk, &o.risk, sizeof(double)) == 0;
  }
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
  return status == 45 || (status >= 101 && status <= 118) || status == 120 || status == 121 ||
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
Outcome call_as(Request r, int algotype) {
  r.algotype = algotype;
  return call(r);
}

// The root's chunks solved one call each and combined in enumeration
// order: per limit the lowest risk, its tree from the first chunk reaching
// it when it beats the limit below, else the tree of the limit below; a
// single answer from the first chunk of lowest risk.
Outcome in_chunks(const Request& r, int base, int chunks) {
  // A chunk reads boundh as a risk reached before its splits: chunks that
  // together stand for the whole root are sent the largest double, as R
  // sends them.
  Request unbounded = r;
  unbounded.boundh = std::numeric_limits<double>::max();
  std::vector<Outcome> parts;
  for (int k = 0; k < chunks; ++k)
    parts.push_back(call_as(unbounded, base | dulmet::kCounterFreeBit | (1 + k % 2) << dulmet::kThreadsShift |
                                   chunks << dulmet::kChunksShift | k << dulmet::kChunkShift));
  // A search the library runs whole refuses every chunk (117), untouched;
  // the caller then runs it in one call. A refusal beside answers is a fault.
  std::size_t refused = 0;
  for (const Outcome& p : parts) refused += p.status == 117;
  if (refused == parts.size()) return call_as(r, base | dulmet::kCounterFreeBit);
  if (refused > 0) fail("some root chunks refused and others answered", 117);
  const dulmet::SearchKind kind = dulmet::choose_search(r.maxsize, base, 0).kind;
  if (!dulmet::answers_every_limit(kind)) {
    std::size_t best = 0;
    for (std::size_t k = 0; k < parts.size(); ++k)
      if (parts[k].risks.count > 0 && parts[k].risks.data[0] < parts[best].risks.data[0]) best = k;
    return Outcome(parts[best]);
  }
  Outcome out(parts[0]);
  const std::int64_t limits = std::min<std::int64_t>(
      dulmet::is_size_search(kind) ? r.maxsize : r.maxdepth, out.risks.count);
  const bool trees = dulmet::records_tree(kind);
  const std::int64_t block = std::int64_t{std::max(r.nnodes, 0)} * 5;
  for (std::int64_t l = 1; l < limits; ++l) {
    const Outcome* best = &parts[0];
    for (const Outcome& p : parts)
      if (p.risks.data[l] < best->risks.data[l]) best = &p;
    const bool better = best->risks.data[l] < out.risks.data[l - 1];
    out.risks.data[l] = best->risks.data[l];
    if (!trees) continue;
    const double* from = better ? best->trees.data.get() + l * block : out.trees.data.get() + (l - 1) * block;
    std::memmove(out.trees.data.get() + l * block, from, sizeof(double) * block);
  }
  if (trees && limits > 0)
    std::memcpy(out.tree.data.get(), out.trees.data.get() + (limits - 1) * block, sizeof(double) * block);
  return out;
}

// The risks the fewest-leaves bit gives for `counting`'s: an every-size
// risk search answers only the budgets at most boundh, the others +inf.
Doubles reaching(const Request& r, int base, const Outcome& counting) {
  Doubles risks(counting.risks);
  if (r.maxsize == 0 || (base & 3) != 0 || !(base & 4) || (base & 8)) return risks;
  // Budgets 1..maxsize; slots past them are left as the search leaves them.
  const std::int64_t budgets = std::min<std::int64_t>(risks.count, r.maxsize);
  for (std::int64_t t = 0; t < budgets; ++t)
    if (!(risks.data[t] <= r.boundh)) risks.data[t] = std::numeric_limits<double>::infinity();
  return risks;
}

// Whether the fewest-leaves bit on the single-size tree search, which
// gives the tree at the fewest budget of at most maxsize whose risk is at
// most boundh, fits the tree search's optimum at maxsize: a risk no lower
// than it and at most boundh, +inf where it is above boundh, every other
// risk untouched. The optimum is the search's without a bound (`open`):
// under boundh the tree search keeps only trees below it, so a tree at
// exactly boundh is the fewest search's but not the bounded one's. Its
// trees are compared with the tree search at that budget by the C++ tests.
bool fewest_tree_fits(const Request& r, const Outcome& open, const Outcome& fewest) {
  if (fewest.status != open.status || open.risks.count < 1) return false;
  for (std::int64_t t = 1; t < open.risks.count; ++t)
    if (std::memcmp(&open.risks.data[t], &fewest.risks.data[t], sizeof(double)) != 0) return false;
  const double want = open.risks.data[0], got = fewest.risks.data[0];
  if (!(want <= r.boundh)) return got == std::numeric_limits<double>::infinity();
  return got >= want && got <= r.boundh;
}

// The counting search of the request without its bound.
Outcome without_bound(Request r, int base) {
  r.boundh = std::numeric_limits<double>::max();
  return call_as(r, base);
}

// Counter mode against the counter-free searches of the same request.
void compare_counter_free(const Request& r, const Outcome& given) {
  // Higher bits: not a plain search type.
  if (r.algotype < 0 || r.algotype >= 2 * dulmet::kCounterFreeBit) return;
  // The fewest-leaves bit asks, with the counter-free bit, for another tree.
  const int base = r.algotype & (dulmet::kFewestLeavesBit - 1);
  const Outcome counting = base == r.algotype ? Outcome(given) : call_as(r, base);
  if (!counting.same_outputs(call_as(r, base | dulmet::kCounterFreeBit)))
    fail("counter mode and the counter-free search differ", counting.status);
  const Outcome fewest =
      call_as(r, base | dulmet::kCounterFreeBit | dulmet::kFewestLeavesBit);
  const bool single_size_tree = r.maxsize != 0 && (base & 3) == 1 && !(base & 4);
  if (fewest.status != dulmet::kRejectFewestLeaves &&
      (single_size_tree ? !fewest_tree_fits(r, without_bound(r, base), fewest)
                        : fewest.status != counting.status ||
                              !fewest.risks.same_bits(reaching(r, base, counting))))
    fail("the tree of fewest leaves has another risk", fewest.status);
  if (!counting.same_outputs(call_as(r, base | dulmet::kCounterFreeBit | 3 << dulmet::kThreadsShift)))
    fail("counter mode and the counter-free search on three threads differ", counting.status);
  if (!counting.same_outputs(in_chunks(r, base, 3)))
    fail("counter mode and the combined root chunks differ", counting.status);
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
  if (fast.status >= 101 && fast.status <= 118) {
    if (fast.risk != kSentinel || !untouched(fast.risks) || !untouched(fast.trees) ||
        !untouched(fast.tree))
      fail("a rejection wrote an output", fast.status);
    return 0;
  }
  if (fast.status != 45) return 0;
  compare_counter_free(r, fast);
  // The literal recursion, where it is cheap, gives the same bits.
  if (r.nobs > 10 || r.maxdepth > 4 || r.maxsize > 5 || literal_work(r) > kWorkCap) return 0;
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
