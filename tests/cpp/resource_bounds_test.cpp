// Requests in which one value could cost far more than the data need: a
// huge class code, a huge depth limit of the all-depths search, and a
// level-2 heap that fails part-way. Where the fault would show as memory,
// the request runs in a child process under an address-space limit.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "host/entry.h"
#include "search/test_seams.h"
#include "support/problem.h"

using namespace dulmet_test;

namespace {
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

long address_space_bytes() {
  long pages = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return -1;
  if (std::fscanf(f, "%ld", &pages) != 1) pages = -1;
  std::fclose(f);
  return pages < 0 ? -1 : pages * sysconf(_SC_PAGESIZE);
}

// The request as the host passes it, every array made before the call.
struct Call {
  Data d;
  Options o;
  int ntrees = 1, ntreevalues = 5, nnodes = 1, status = 0;
  double risk = 0.0;
  std::vector<double> trees, risks, tree;
  Call(const Data& data, const Options& options) : d(data), o(options) {
    if (d.prior.empty()) d.prior.push_back(0.0);
    if (d.lossm.empty()) d.lossm.push_back(0.0);
    const bool depth_tree = o.maxsize == 0 && (o.algotype & 3) == 1;
    ntreevalues = depth_tree ? 5 * ((1 << o.maxdepth) - 1) : 5;
    nnodes = ntreevalues / 5;
    if (o.algotype & 4) ntrees = o.maxsize != 0 ? o.maxsize : o.maxdepth;
    // One record of nnodes x 5 values per tree, as the library writes them.
    trees.assign(static_cast<std::size_t>(5) * nnodes * ntrees, 0.0);
    tree.assign(5 * nnodes, 0.0);
    risks.assign(ntrees, 0.0);
  }
  void operator()() {
    int nobs = d.nobs, ndep = d.ndep, npred = d.npred, spare = 0;
    mainfunction(d.y.data(), d.x.data(), &o.measurecode, &o.maxsize, &o.maxdepth,
                 &o.minnodesize, &o.minh, &o.algotype, &o.boundh, &o.lookaheaddepth,
                 d.prior.data(), d.lossm.data(), &nobs, &ndep, &spare, &npred, trees.data(),
                 risks.data(), &risk, tree.data(), &ntreevalues, &ntrees, &status, &nnodes,
                 d.predtype.data());
  }
};

// Makes the call in a child whose address space may grow by `extra` bytes
// beyond what the prepared call holds; true when `ok` holds there.
bool within_address_space(long extra, Call call, const std::function<bool(const Call&)>& ok) {
  const pid_t child = fork();
  if (child == 0) {
    const long now = address_space_bytes();
    rlimit limit{static_cast<rlim_t>(now + extra), static_cast<rlim_t>(now + extra)};
    if (now < 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
    call();
    _exit(ok(call) ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

constexpr long kMiB = 1L << 20;

Data two_objects(double first_class) {
  Data d;
  d.nobs = 2;
  d.npred = 1;
  d.x = {1, 2};
  d.y = {first_class, 1};
  d.predtype = {0};
  return d;
}
}  // namespace

// Class codes that cannot all occur are counted by rank: the same risks
// and trees as the dense codes, at the cost of the data alone.
TEST(ResourceBounds, AHugeClassCodeCostsOnlyWhatItsDataNeed) {
  Options o;
  o.maxdepth = 2;
  o.algotype = 1;
  const Result dense = run(two_objects(2), o);
  ASSERT_EQ(dense.status, 45);
  EXPECT_EQ(dense.risk, 0.0);
  Call huge(two_objects(2147483647.0), o);
  auto same_as_dense = [&](const Call& c) {
    return c.status == 45 && c.risk == dense.risk && c.trees == dense.trees;
  };
  if (kAddressSanitizer) {
    huge();  // the sanitizer's shadow memory admits no limit
    EXPECT_TRUE(same_as_dense(huge));
  } else {
    EXPECT_TRUE(within_address_space(64 * kMiB, huge, same_as_dense));
  }
  // Gaps among small codes keep their numbers, and so every output.
  Data gaps = two_objects(2);
  gaps.nobs = 4;
  gaps.x = {1, 2, 3, 4};
  gaps.y = {7, 1, 7, 3};
  Data dense_gaps = gaps;
  dense_gaps.y = {3, 1, 3, 2};
  const Result with_gaps = run(gaps, o), without = run(dense_gaps, o);
  EXPECT_EQ(with_gaps.status, 45);
  EXPECT_EQ(with_gaps.risks, without.risks);
  EXPECT_EQ(with_gaps.trees, without.trees);
}

// Combining the limits is linear in their number: a million limits on
// three nodes end at once (a quadratic pass would outlast the test's
// timeout), every entry from the third on the risk of two pure leaves.
TEST(ResourceBounds, AllDepthsCombineAMillionLimitsInOnePass) {
  Data d;
  d.nobs = 2;
  d.npred = 1;
  d.x = {1, 2};
  d.y = {1, 2};
  d.predtype = {0};
  Options o;
  o.maxdepth = 1000000;
  o.algotype = 4;
  for (const dulmet::Accelerations& acc : {dulmet::Accelerations{}, dulmet::literal_only()}) {
    dulmet::AccelerationScope scope(acc);
    const Result r = run(d, o);
    ASSERT_EQ(r.status, 45);
    ASSERT_EQ(r.risks.size(), 1000000u);
    EXPECT_EQ(r.risks[0], 1.0);
    EXPECT_EQ(r.nn, 3);
    for (std::size_t k = 1; k < r.risks.size(); ++k)
      if (r.risks[k] != 0.0) FAIL() << "limit " << k + 1 << ": " << r.risks[k];
  }
}

// A heap whose first cell (275 MiB) fits but whose second does not leaves
// the search without it; the first cell's memory must be free again
// before the driver builds its own arrays, or they fail too.
TEST(ResourceBounds, AHeapThatFailsPartWayReleasesItsCellsBeforeTheSearch) {
  if (kAddressSanitizer) GTEST_SKIP() << "no address-space limit under the sanitizer";
  Data d;
  d.nobs = 1000000;
  d.npred = 2;
  d.predtype = {0, 0};
  d.x.resize(2 * static_cast<std::size_t>(d.nobs));
  d.y.resize(d.nobs);
  for (int o = 0; o < d.nobs; ++o) {
    d.x[o] = 1 + o % 6001;         // cell (1, 2): 12000 x 3000 doubles
    d.x[d.nobs + o] = 1 + o % 1501;  // cell (1, 1): 6001^2, cell (2, 2): 1501^2
    d.y[o] = 1 + o % 3;
  }
  Options o;
  o.maxsize = 4;
  o.maxdepth = 4;
  o.algotype = 4;
  o.minnodesize = d.nobs;  // the root stays a leaf: only the set-up costs
  // No call before the child's: freed memory of an earlier one could
  // serve the driver's arrays without growing the address space.
  const double root_risk = d.nobs - (d.nobs + 2) / 3;  // the most frequent class
  // The first cell is 275 MiB, the driver's arrays after the heap 11 MiB.
  EXPECT_TRUE(within_address_space(
      (275 + 4 + 6) * kMiB, Call(d, o),
      [&](const Call& c) { return c.status == 45 && c.risk == root_risk; }));
}
