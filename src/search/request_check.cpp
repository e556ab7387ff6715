/*
 * Decides whether a request can be served, returning the first rejection code found or 0. Scalar
 * limits come first, then the output sizes the chosen search needs, and last the scans over
 * predictors and responses. The later steps rely on the earlier ones: the row and column counts
 * are known to be positive before the data is indexed by them.
 */
#include "search/request_check.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "counter_free/parallel_request.h"
#include "search/algotype.h"
#include "search/dispatch.h"
#include "search/status_codes.h"

namespace dulmet {
namespace {
// Values are truncated toward zero into 32-bit integers.
bool fits_int32(double v) { return v > -2147483649.0 && v < 2147483648.0; }

int check_limits(const Request& r) {
  if (r.nobs < 1) return kRejectNobs;
  if (r.ndep < 1) return kRejectNdep;
  if (r.npred < 0) return kRejectNpred;
  if (r.ntrees < 1) return kRejectNtrees;
  if (r.maxdepth < 1) return kRejectMaxdepth;
  if (r.maxsize < 0) return kRejectMaxsize;
  if (r.ntreevalues < 0) return kRejectNtreevalues;
  if (r.nnodes && *r.nnodes < r.ntreevalues / 5) return kRejectNnodes;
  // The parallelism part of the word is checked only when the counter-free bit is set.
  if ((r.algotype & kCounterFreeBit) && !parallelism_valid(parallelism_of(r.algotype)))
    return kRejectRootChunk;
  return 0;
}

// What the search that would run writes per tree and how many trees.
int check_search_capacity(const Request& r) {
  const SearchKind kind = choose_search(r.maxsize, r.algotype, 0).kind;
  if (kind == SearchKind::none) return 0;
  const bool size = is_size_search(kind);
  const std::int64_t limits = size ? r.maxsize : r.maxdepth;
  if (size) {
    // The smaller limit less one may be at most 30: maxsize 40 with maxdepth 32 gives 31 and is
    // rejected.
    const std::int64_t lowered = (r.maxsize < r.maxdepth ? r.maxsize : r.maxdepth) - 1;
    if (lowered > 30) return kRejectUnrepresentable;
  }
  if (records_tree(kind)) {
    if (!size && r.maxdepth > 31) return kRejectUnrepresentable;
    // Five values per node slot: a size limit of 4 needs 7 slots, and so does a depth of 3, hence
    // 35 values. The 64-bit shift keeps depth 31 representable.
    const std::int64_t slots = size ? 2 * limits - 1 : (std::int64_t{1} << r.maxdepth) - 1;
    if (r.ntreevalues < 5 * slots) return kRejectNtreevalues;
    const std::int64_t wanted = answers_every_limit(kind) ? limits : 1;
    // Searches that record trees need the exact tree count; the others that answer every limit
    // accept a larger one.
    if (r.ntrees != wanted) return kRejectNtreesForSearch;
  } else if (answers_every_limit(kind) && r.ntrees < limits) {
    return kRejectNtreesForSearch;
  }
  return 0;
}

int check_predictors(const Request& r) {
  // Widened before multiplying, so the product cannot wrap in 32 bits. NaN fails both comparisons
  // in fits_int32 and is rejected too.
  const std::int64_t count = static_cast<std::int64_t>(r.nobs) * r.npred;
  for (std::int64_t t = 0; t < count; ++t)
    if (!fits_int32(r.x[t])) return kRejectPredictorValue;
  return 0;
}

// Class codes: 1..K after truncation; for the expected risk every class of
// 1..K must occur in every column, or every risk would be NaN.
int check_classes(const Request& r) {
  // Drops bit 7, so 129 is treated as measure 1.
  const int measure = r.measurecode & 127;
  if (measure != 1 && measure != 3) return 0;
  const std::int64_t count = static_cast<std::int64_t>(r.nobs) * r.ndep;
  int K = 0;
  for (std::int64_t t = 0; t < count; ++t) {
    if (!fits_int32(r.y[t])) return kRejectResponseValue;
    // Truncation comes before the range test: 2.9 counts as class 2, and 0.5 becomes 0 and is
    // rejected.
    const int c = static_cast<int>(r.y[t]);
    if (c < 1) return kRejectClassCode;
    if (c > K) K = c;
  }
  if (measure != 3) return 0;
  // ndep * K * K beyond 32 bits, tested without forming a product that wraps 64 bits.
  if (K > 0 && static_cast<std::int64_t>(r.ndep) * K > INT32_MAX / K) return kRejectTooManyClasses;
  // The product test above also bounds this allocation: with one response column K is at most
  // 46340.
  std::vector<char> seen(static_cast<std::size_t>(K));
  for (int k = 0; k < r.ndep; ++k) {
    std::fill(seen.begin(), seen.end(), 0);
    int distinct = 0;
    for (int o = 0; o < r.nobs; ++o) {
      char& s = seen[static_cast<int>(r.y[static_cast<std::int64_t>(k) * r.nobs + o]) - 1];
      // Counts a class only at its first occurrence; codes 1, 3, 3 give K = 3 but distinct = 2, a
      // rejection.
      distinct += !s;
      s = 1;
    }
    if (distinct != K) return kRejectAbsentClass;
  }
  return 0;
}
}  // namespace

int check_request(const Request& r) {
  if (int code = check_limits(r)) return code;
  if (int code = check_search_capacity(r)) return code;
  if (int code = check_predictors(r)) return code;
  return check_classes(r);
}
}  // namespace dulmet
