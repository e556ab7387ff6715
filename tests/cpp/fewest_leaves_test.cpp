// The fewest leaves among the optimal trees (algotype bit 32 with bit 64)
// against the way a caller finds that tree without it: the depth tree
// search's optimum, then the size-limited tree search (counter mode) at
// the fewest leaves that reach it; the depth tree itself when it already
// has that many. Risks bit for bit, trees node for node in preorder
// (predictor, split, risk), serial, on threads and in root chunks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "search/algotype.h"
#include "search/status_codes.h"
#include "search/test_seams.h"
#include "support/output_diff.h"
#include "support/problem.h"
#include "support/root_chunks.h"

namespace dulmet_test {
namespace {

constexpr int kFewest = dulmet::kFewestLeavesBit | dulmet::kCounterFreeBit;

struct Node {
  double predictor, split, risk;
  bool operator==(const Node& o) const {
    return std::memcmp(this, &o, sizeof(Node)) == 0;
  }
};

// Tree t (0-based) of a record as its nodes in preorder, read through the
// child offsets, so depth and size layouts compare alike.
std::vector<Node> preorder(const std::vector<double>& record, int nnodes, int t) {
  const double* block = record.data() + static_cast<std::size_t>(t) * 5 * nnodes;
  auto value = [&](int slot, int v) { return block[v * nnodes + slot]; };
  std::vector<Node> nodes;
  std::vector<int> pending{0};
  while (!pending.empty()) {
    const int slot = pending.back();
    pending.pop_back();
    if (slot < 0 || slot >= nnodes) return {{-9, -9, -9}};  // a broken record
    nodes.push_back({value(slot, 0), value(slot, 1), value(slot, 4)});
    if (value(slot, 0) == 0.0) continue;
    pending.push_back(slot + static_cast<int>(value(slot, 3)));
    pending.push_back(slot + static_cast<int>(value(slot, 2)));
  }
  return nodes;
}

int leaves(const std::vector<Node>& tree) {
  int count = 0;
  for (const Node& n : tree) count += n.predictor == 0.0;
  return count;
}

std::string text(const std::vector<Node>& tree) {
  std::string s;
  for (const Node& n : tree)
    s += "(" + std::to_string(static_cast<int>(n.predictor)) + " " +
         std::to_string(static_cast<int>(n.split)) + " " + std::to_string(n.risk) + ")";
  return s;
}

struct Answer {
  int status = 0;
  double risk = 0.0;
  std::vector<Node> tree;
};

// The smallest optimal tree found without the bit.
Answer by_size_searches(const Data& d, Options o) {
  o.algotype = 1;
  const Result depth = run(d, o);
  Answer a{depth.status, depth.risks.empty() ? 0.0 : depth.risks[0],
           depth.status == 45 ? preorder(depth.trees, depth.nnodes, 0) : std::vector<Node>{}};
  if (depth.status != 45) return a;
  const int own = leaves(a.tree);
  for (int budget = 1; budget < own; ++budget) {
    o.maxsize = budget;
    const Result size = run(d, o);
    if (size.status == 45 && size.risks[0] <= a.risk) {
      a.tree = preorder(size.trees, size.nnodes, 0);
      return a;
    }
  }
  return a;
}

Answer with_bit(const Data& d, Options o, int threads) {
  o.algotype = dulmet_test::with_threads(1 | kFewest, threads);
  const Result r = run(d, o);
  Answer a{r.status, r.risks.empty() ? 0.0 : r.risks[0], {}};
  if (r.status != 45) return a;
  a.tree = preorder(r.trees, r.nnodes, 0);
  if (preorder(r.tree, r.nnodes, 0) != a.tree || std::memcmp(&r.risk, &r.risks[0], sizeof(double)))
    a.status = -1;  // the single best tree must repeat the record's
  return a;
}

// Chunks combined as a caller must under the bit: the first chunk of least
// risk, and among equal risks of fewest leaves.
Answer in_chunks(const Data& d, Options o, int chunks) {
  std::vector<Answer> parts;
  for (int k = 0; k < chunks; ++k) {
    o.algotype = with_chunk(with_threads(1 | kFewest, 1 + k % 2), chunks, k);
    const Result r = run(d, o);
    if (r.status == 117) return with_bit(d, o, 1);
    if (r.status != 45) return {r.status, 0.0, {}};
    parts.push_back({r.status, r.risks[0], preorder(r.trees, r.nnodes, 0)});
  }
  Answer best = parts[0];
  for (const Answer& a : parts)
    if (a.risk < best.risk || (a.risk == best.risk && leaves(a.tree) < leaves(best.tree))) best = a;
  return best;
}

std::string difference(const Answer& want, const Answer& got) {
  if (got.status != want.status) return "status " + std::to_string(got.status);
  if (std::memcmp(&got.risk, &want.risk, sizeof(double)) != 0)
    return "risk " + std::to_string(got.risk) + " want " + std::to_string(want.risk);
  if (got.tree != want.tree) return "tree " + text(got.tree) + " want " + text(want.tree);
  return {};
}

struct Request {
  Data data;
  Options options;
  std::string what;
};

// Seeds above this draw unordered predictors too.
constexpr std::uint32_t kFactorSeeds = 1000;

// Misclassification on ordered predictors: few values (ties everywhere),
// two-valued columns, duplicated columns, small nodes and homogeneity stops.
Request random_request(std::uint32_t seed) {
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  DataRecipe r;
  r.nobs = pick(6, 60);
  r.npred = pick(1, 5);
  r.values = pick(0, 2) == 0 ? 2 : pick(2, 8);
  r.classes = pick(2, 4);
  r.ndep = pick(0, 5) == 0 ? 2 : 1;
  if (seed > kFactorSeeds) {  // unordered predictors, split by subsets of categories
    r.ncategorical = pick(1, r.npred);
    r.categories = pick(2, 6);
    r.nobs = std::min(r.nobs, 36);  // the size searches walk every subset
  }
  Request q;
  q.data = make_data(seed, r);
  if (r.npred > 1 && pick(0, 3) == 0)  // a twin column: every split tied with another
    for (int o = 1; o <= r.nobs; ++o) q.data.xat(o, r.npred) = q.data.xat(o, 1);
  Options& o = q.options;
  o.maxdepth = pick(1, 6);
  if (r.ncategorical > 0) o.maxdepth = std::min(o.maxdepth, 4);
  o.minnodesize = pick(0, 3) == 0 ? pick(2, 6) : 1;
  o.minh = pick(0, 4) == 0 ? 0.05 * pick(1, 6) : 0.0;
  q.what = "seed " + std::to_string(seed) + " n " + std::to_string(r.nobs) + " p " +
           std::to_string(r.npred) + " values " + std::to_string(r.values) + " classes " +
            std::to_string(r.classes) + " factors " + std::to_string(r.ncategorical) + "x" +
           std::to_string(r.categories) + " ndep " + std::to_string(r.ndep) + " D " +
           std::to_string(o.maxdepth) + " minnode " + std::to_string(o.minnodesize) + " minh " +
           std::to_string(o.minh);
  return q;
}

// The first difference over seeds first..last, with its request.
std::string first_difference(std::uint32_t first, std::uint32_t last) {
  for (std::uint32_t seed = first; seed <= last; ++seed) {
    const Request q = random_request(seed);
    const Answer want = by_size_searches(q.data, q.options);
    const struct {
      const char* how;
      Answer got;
    } runs[] = {{"serial", with_bit(q.data, q.options, 1)},
                {"3 threads", with_bit(q.data, q.options, 3)},
                {"3 chunks", in_chunks(q.data, q.options, 3)}};
    for (const auto& r : runs)
      if (std::string d = difference(want, r.got); !d.empty())
        return std::string(r.how) + " " + q.what + ": " + d;
  }
  return {};
}

TEST(FewestLeaves, RandomRequestsMatchTheSizeSearches) {
  EXPECT_EQ(first_difference(1, 700), "");
}

TEST(FewestLeaves, UnorderedPredictorsMatchTheSizeSearches) {
  EXPECT_EQ(first_difference(kFactorSeeds + 1, kFactorSeeds + 500), "");
}

// Two levels above the leaves the subsets solved from pairs of labelled
// trees that count leaves (exact without node-size or homogeneity stops,
// a bound of a walk with them) and walked without pairs, each for every
// request.
TEST(FewestLeaves, UnorderedPredictorsMatchOnEveryPairPath) {
  using dulmet::KernelPath;
  for (KernelPath path : {KernelPath::always, KernelPath::never}) {
    dulmet::Accelerations a = dulmet::accelerations();
    a.subset_pairs = path;
    dulmet::AccelerationScope scope(a);
    EXPECT_EQ(first_difference(kFactorSeeds + 1, kFactorSeeds + 300), "") << "path " << static_cast<int>(path);
  }
}

// Two levels above the leaves on ordered data the thresholds all scored by
// the crossing sweep, whatever the node's size; never; and each predictor
// crossed after its range search has run over at once: each for every
// request.
TEST(FewestLeaves, OrderedThresholdsMatchOnEverySweepPath) {
  using dulmet::KernelPath;
  const struct {
    KernelPath path;
    std::int64_t budget;
  } rows[] = {{KernelPath::always, -1}, {KernelPath::never, -1}, {KernelPath::by_size, 0}};
  for (const auto& row : rows) {
    dulmet::Accelerations a = dulmet::accelerations();
    a.crossing_sweeps = row.path;
    a.crossing_budget = row.budget;
    dulmet::AccelerationScope scope(a);
    EXPECT_EQ(first_difference(1, 120), "")
        << "path " << static_cast<int>(row.path) << " budget " << row.budget;
  }
}

// Larger two-valued and many-valued data at depths where trees have room
// to spare leaves.
TEST(FewestLeaves, LargerRequestsMatchTheSizeSearches) {
  for (std::uint32_t seed = 1; seed <= 24; ++seed) {
    DataRecipe r;
    r.nobs = 80 + 20 * (seed % 4);
    r.npred = 4 + seed % 3;
    r.values = seed % 3 == 0 ? 2 : 3 + seed % 5;
    r.classes = 2 + seed % 3;
    const Data d = make_data(seed, r);
    Options o;
    o.maxdepth = 3 + seed % 3;
    const Answer want = by_size_searches(d, o);
    for (const int threads : {1, 3}) {
      const Answer got = with_bit(d, o, threads);
      EXPECT_EQ(difference(want, got), "") << "seed " << seed << " threads " << threads;
    }
    if (HasFailure()) return;
  }
}

// Classes drawn from a planted tree of three to five leaves on tied
// values, some labels flipped: many trees are pure, so the fewest leaves
// are decided by proofs that no tree of one leaf fewer is, down to nodes
// that one or two more splits make pure.
Request planted_pure_tree(std::uint32_t seed) {
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  DataRecipe r;
  r.nobs = pick(20, 70);
  r.npred = pick(2, 4);
  r.values = pick(3, 8);
  r.classes = 3;
  Request q;
  Data& d = q.data;
  d = make_data(seed, r);
  const int a = pick(1, r.values - 1), b = pick(1, r.values - 1), c = pick(1, r.values - 1);
  const int q2 = pick(1, r.npred), q3 = pick(1, r.npred), flips = pick(0, 3);
  const bool high = pick(0, 1) == 1;  // the first pure side at the high values
  for (int o = 1; o <= r.nobs; ++o) {
    int k = (d.xat(o, 1) <= a) != high ? 1 : d.xat(o, q2) <= b ? 2 : 3;
    if (seed % 2 == 0 && k == 3 && d.xat(o, q3) <= c) k = 1;
    d.y[o - 1] = k;
  }
  for (int f = 0; f < flips; ++f) d.y[pick(0, r.nobs - 1)] = pick(1, 3);
  q.options.maxdepth = pick(3, 6);
  q.what = "seed " + std::to_string(seed) + " n " + std::to_string(r.nobs) + " p " +
           std::to_string(r.npred) + " D " + std::to_string(q.options.maxdepth);
  return q;
}

TEST(FewestLeaves, PlantedPureTreesMatchTheSizeSearches) {
  for (std::uint32_t seed = 1; seed <= 200; ++seed) {
    const Request q = planted_pure_tree(seed);
    const Answer want = by_size_searches(q.data, q.options);
    const Answer got = with_bit(q.data, q.options, 1);
    EXPECT_EQ(difference(want, got), "") << q.what;
    if (HasFailure()) return;
  }
}

// Classes in runs along the first predictor's values, a few labels
// flipped: the fewest leaves come from balanced trees and from chains that
// cut one run off at a time, with as many leaves. At the depths where a
// chain just fits (a leaf beside every split), only splits with a side of
// one class can beat the tree one level less, and the first of the tied
// trees in enumeration order must still win. Threads share the root's
// splits; chunks each prove their own.
Request class_runs(std::uint32_t seed) {
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  DataRecipe r;
  r.nobs = pick(16, 48);
  r.npred = pick(1, 3);
  r.values = pick(6, 12);
  r.classes = pick(2, 3);
  Request q;
  Data& d = q.data;
  d = make_data(seed, r);
  const int runs = pick(3, 5);
  std::vector<int> ends;  // the largest value of each run but the last
  while (static_cast<int>(ends.size()) < runs - 1) {
    const int v = pick(1, r.values - 1);
    if (std::find(ends.begin(), ends.end(), v) == ends.end()) ends.push_back(v);
  }
  std::sort(ends.begin(), ends.end());
  for (int o = 1; o <= r.nobs; ++o) {
    const int run = static_cast<int>(std::lower_bound(ends.begin(), ends.end(), d.xat(o, 1)) - ends.begin());
    d.y[o - 1] = 1 + run % r.classes;
  }
  for (int f = pick(0, 2); f > 0; --f) d.y[pick(0, r.nobs - 1)] = pick(1, r.classes);
  q.options.maxdepth = pick(runs - 1, runs + 1);
  q.what = "seed " + std::to_string(seed) + " n " + std::to_string(r.nobs) + " p " +
           std::to_string(r.npred) + " runs " + std::to_string(runs) + " D " +
           std::to_string(q.options.maxdepth);
  return q;
}

TEST(FewestLeaves, ClassRunsMatchTheSizeSearches) {
  for (std::uint32_t seed = 1; seed <= 150; ++seed) {
    const Request q = class_runs(seed);
    const Answer want = by_size_searches(q.data, q.options);
    EXPECT_EQ(difference(want, with_bit(q.data, q.options, 1)), "") << q.what << " serial";
    EXPECT_EQ(difference(want, with_bit(q.data, q.options, 3)), "") << q.what << " 3 threads";
    EXPECT_EQ(difference(want, in_chunks(q.data, q.options, 3)), "") << q.what << " 3 chunks";
    if (HasFailure()) return;
  }
}

// Predictors that repeat an earlier one's splits (reversed, the same, a
// copy of a copy) are passed over; the trees of fewest leaves stay those
// found by trying every split, serial, threaded and in chunks.
TEST(FewestLeaves, CopiedPredictorsMatchTheSizeSearches) {
  for (std::uint32_t seed = 1; seed <= 60; ++seed) {
    Request q = planted_pure_tree(seed);
    Data& d = q.data;
    auto append = [&d](int from, double scale, double shift) {
      for (int o = 1; o <= d.nobs; ++o) d.x.push_back(scale * d.xat(o, from) + shift);
      d.predtype.push_back(0);
      ++d.npred;
    };
    const int own = d.npred;
    append(1, -1.0, 9.0);
    append(own, 1.0, 0.0);
    append(own + 2, -2.0, 0.0);
    const Answer want = by_size_searches(d, q.options);
    for (const int threads : {1, 3})
      EXPECT_EQ(difference(want, with_bit(d, q.options, threads)), "") << q.what << " threads " << threads;
    EXPECT_EQ(difference(want, in_chunks(d, q.options, 3)), "") << q.what << " chunks";
    if (HasFailure()) return;
  }
}

// The set cache only saves work: with no room, or room for a few entries,
// every output of a single limit and of every limit at once stays the same,
// serial and with the cache the threads share. A bound cached for one
// level count and read for another loses trees here within a few hundred
// planted trees.
TEST(FewestLeaves, CacheBudgetsChangeNoOutput) {
  for (std::uint32_t seed = 1; seed <= 250; ++seed) {
    const Request q = planted_pure_tree(seed);
    for (const int kind : {1, 5}) {
      for (const int threads : {1, 3}) {
        Options o = q.options;
        o.algotype = with_threads(kind | kFewest, threads);
        const Result full = run(q.data, o);
        ASSERT_EQ(full.status, 45) << q.what;
        for (const std::size_t budget : {std::size_t{0}, std::size_t{4000}}) {
          dulmet::Accelerations a = dulmet::accelerations();
          a.cache_budget_bytes = budget;
          dulmet::AccelerationScope scope(a);
          EXPECT_EQ(first_output_difference(full, run(q.data, o)), "")
              << q.what << " algotype " << kind << " threads " << threads << " budget " << budget;
        }
      }
    }
    if (HasFailure()) return;
  }
}

// Every limit at once: each limit's risk as without the bit and its tree
// one of the fewest leaves among the optimal ones (the record rule of the
// limits, a node's tree that of the limit below unless strictly better,
// may pick another such tree than the single-limit search); the same bits
// on three threads.
TEST(FewestLeaves, EveryDepthLimitHasTheFewestLeaves) {
  for (std::uint32_t seed = 1; seed <= 200; ++seed) {
    const Request q = random_request(seed);
    Options o = q.options;
    o.algotype = 5 | dulmet::kCounterFreeBit;
    const Result plain = run(q.data, o);
    o.algotype |= dulmet::kFewestLeavesBit;
    const Result all = run(q.data, o);
    ASSERT_EQ(all.status, 45) << q.what;
    ASSERT_EQ(all.risks, plain.risks) << q.what;
    o.algotype = with_threads(o.algotype, 3);
    const Result threaded = run(q.data, o);
    EXPECT_TRUE(all.trees == threaded.trees && all.risks == threaded.risks) << q.what;
    for (int k = 1; k <= all.ntrees; ++k) {
      Options single = q.options;
      single.maxdepth = k;
      const Answer at = with_bit(q.data, single, 1);
      const std::vector<Node> got = preorder(all.trees, all.nnodes, k - 1);
      EXPECT_EQ(got[0].risk, at.risk) << q.what << " limit " << k;
      EXPECT_EQ(leaves(got), leaves(at.tree)) << q.what << " limit " << k;
    }
    if (HasFailure()) return;
  }
}

// Where the bit is not served the request is refused before any output is
// written: other measures, other search kinds.
TEST(FewestLeaves, RefusedWhereNotServed) {
  DataRecipe ordered;
  ordered.nobs = 12;
  DataRecipe expected = ordered;
  expected.measure = 3;
  DataRecipe squares = ordered;
  squares.measure = 0;
  const struct {
    const char* what;
    DataRecipe recipe;
    int algotype, maxsize;
  } cases[] = {
      {"expected risk", expected, 1, 0},
      {"sums of squares", squares, 1, 0},
      {"risk only", ordered, 0, 0},
      {"every limit, risk only", ordered, 4, 0},
      {"size limit", ordered, 1, 3},
      {"sorted", ordered, 1 | 8, 0},
  };
  for (const auto& c : cases) {
    const Data d = make_data(3, c.recipe);
    Options o;
    o.measurecode = c.recipe.measure;
    o.maxsize = c.maxsize;
    o.algotype = c.algotype | kFewest;
    const Result r = run(d, o);
    EXPECT_EQ(r.status, 118) << c.what;
    for (double v : r.risks) EXPECT_EQ(v, 0.0) << c.what;
  }
}

// A lower bound raised by a quarter passes over nothing when risks are
// whole numbers, but leaves cost far less than a quarter: the comparison
// must see the trees that it loses.
TEST(FewestLeaves, PlantedBoundFaultIsCaught) {
  dulmet::PlantedFaults plant;
  plant.lower_bound_excess = 0.25;
  dulmet::PlantedFaultScope scope(plant);
  EXPECT_NE(first_difference(1, 700), "");
  EXPECT_GT(dulmet::planted_faults().applied, 0);
}

}  // namespace
}  // namespace dulmet_test
