// Counter-free requests with threads, and with the root cut into chunks
// whose answers are combined in enumeration order, give the outputs of the
// serial search bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "search/test_seams.h"
#include "support/problem.h"
#include "support/root_chunks.h"

namespace dulmet_test {
namespace {

// Under ThreadSanitizer, which runs the workers some ten times slower, a
// third of the rounds: enough for every search type at every thread count.
#if defined(__SANITIZE_THREAD__)
constexpr int kRounds = 40;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr int kRounds = 40;
#else
constexpr int kRounds = 120;
#endif
#else
constexpr int kRounds = 120;
#endif

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void expect_same(const Result& want, const Result& got, const std::string& what) {
  ASSERT_EQ(want.status, got.status) << what;
  ASSERT_EQ(want.risks.size(), got.risks.size()) << what;
  for (std::size_t t = 0; t < want.risks.size(); ++t)
    ASSERT_TRUE(same_bits(want.risks[t], got.risks[t]))
        << what << " risk " << t << ": " << want.risks[t] << " vs " << got.risks[t];
  ASSERT_TRUE(same_bits(want.risk, got.risk)) << what;
  ASSERT_EQ(want.trees.size(), got.trees.size()) << what;
  for (std::size_t t = 0; t < want.trees.size(); ++t)
    ASSERT_TRUE(same_bits(want.trees[t], got.trees[t])) << what << " trees cell " << t;
  ASSERT_EQ(want.tree.size(), got.tree.size()) << what;
  for (std::size_t t = 0; t < want.tree.size(); ++t)
    ASSERT_TRUE(same_bits(want.tree[t], got.tree[t])) << what << " tree cell " << t;
}

struct Request {
  Data data;
  Options options;
  std::string what;
};

// Two-valued and many-valued data, depth limits deep enough that the root
// is shared out, every depth search type.
Request random_depth_request(std::mt19937& rng, int round) {
  const int algotypes[] = {0, 1, 4, 5};
  DataRecipe recipe;
  recipe.nobs = 10 + static_cast<int>(rng() % 70);
  recipe.npred = 1 + static_cast<int>(rng() % 7);
  recipe.values = 2 + static_cast<int>(rng() % (rng() % 2 ? 1 : 25));
  recipe.classes = 2 + static_cast<int>(rng() % 3);
  recipe.ndep = 1 + static_cast<int>(rng() % 5 == 0);
  recipe.measure = rng() % 3 == 0 ? 3 : 1;
  Request r;
  r.data = make_data(rng(), recipe);
  Options& options = r.options;
  options.measurecode = recipe.measure;
  options.maxdepth = 3 + static_cast<int>(rng() % 3);
  options.algotype = algotypes[rng() % 4];
  options.minnodesize = rng() % 5 == 0 ? 1 + static_cast<int>(rng() % 4) : 1;
  options.minh = rng() % 6 == 0 ? 0.1 : 0.0;
  r.what = "round " + std::to_string(round) + " algotype " + std::to_string(options.algotype) +
           " maxdepth " + std::to_string(options.maxdepth);
  return r;
}

TEST(Threads, ThreadsAndChunksGiveTheSerialOutputs) {
  std::mt19937 rng(11);
  for (int round = 0; round < kRounds; ++round) {
    Request r = random_depth_request(rng, round);
    const Data& data = r.data;
    Options& options = r.options;
    const std::string& what = r.what;
    const Result serial = run(data, options);
    const int base = options.algotype;
    for (int threads : {2, 8}) {
      options.algotype = with_threads(base, threads);
      expect_same(serial, run(data, options), what + " threads " + std::to_string(threads));
    }
    for (int chunks : {2, 3, 7}) {
      std::vector<Result> parts;
      for (int k = 0; k < chunks; ++k) {
        options.algotype = with_chunk(with_threads(base, 1 + k % 2), chunks, k);
        parts.push_back(run(data, options));
      }
      // A root of two split levels is solved whole: its chunks are refused.
      if (options.maxdepth < 4) {
        for (const Result& part : parts) ASSERT_EQ(part.status, 117) << what;
        continue;
      }
      expect_same(serial, combine_chunks(parts), what + " chunks " + std::to_string(chunks));
    }
    if (HasFatalFailure()) return;
  }
}

// The shared cache's shards (eight for four threads) run out of room after
// a few entries each, and turn the workers' later entries away.
TEST(Threads, FullSharedCachesGiveTheSerialOutputs) {
  std::mt19937 rng(12);
  for (int round = 0; round < kRounds / 4; ++round) {
    Request r = random_depth_request(rng, round);
    const Result serial = run(r.data, r.options);
    dulmet::Accelerations a = dulmet::accelerations();
    a.cache_budget_bytes = 8 * 1500;  // 1500 bytes a shard
    dulmet::AccelerationScope scope(a);
    r.options.algotype = with_threads(r.options.algotype, 4);
    expect_same(serial, run(r.data, r.options), r.what);
    if (HasFatalFailure()) return;
  }
}

// The class is the parity of three predictors laid out as `columns` says
// (-1: noise, else which parity bit) among noise predictors.
Data parity_in_columns(std::uint32_t seed, int values, const std::vector<int>& columns) {
  std::mt19937 rng(seed);
  Data d;
  d.nobs = 32;
  d.npred = static_cast<int>(columns.size());
  d.x.assign(static_cast<std::size_t>(d.nobs) * d.npred, 0.0);
  d.y.assign(d.nobs, 0.0);
  d.predtype.assign(d.npred, 0);  // ordered
  for (int o = 1; o <= d.nobs; ++o) {
    int bits[3], parity = 0;
    for (int& b : bits) parity ^= (b = static_cast<int>(rng() % 2));
    d.y[o - 1] = 1 + parity;
    for (int i = 1; i <= d.npred; ++i) {
      const int which = columns[i - 1];
      // A bit becomes a value below or above the middle of 1..values.
      const int half = values / 2;
      const int low = 1 + static_cast<int>(rng() % half);
      const int bit = which < 0 ? static_cast<int>(rng() % 2) : bits[which];
      d.xat(o, i) = bit ? low + half : low;
    }
  }
  return d;
}

// Each parity bit appears twice: several root splits, in different tasks,
// reach risk 0, and the earliest of them must still be the one returned.
Data parity_with_copies(std::uint32_t seed, int values) {
  return parity_in_columns(seed, values, {-1, 0, -1, 1, 2, 0, -1, 1, 2});
}

TEST(Threads, RiskZeroInSeveralTasksKeepsTheFirstSplit) {
  for (int values : {2, 4}) {
    for (int algotype : {0, 1, 4, 5}) {
      for (int maxdepth : {4}) {
        const Data data = parity_with_copies(7 + values, values);
        Options options;
        options.maxdepth = maxdepth;
        // The one-thread search without a pool: the counter-mode outputs,
        // which other tests hold it to, at a fraction of the time.
        options.algotype = with_threads(algotype, 1);
        const Result serial = run(data, options);
        const std::string what = "values " + std::to_string(values) + " algotype " +
                                 std::to_string(algotype) + " maxdepth " + std::to_string(maxdepth);
        ASSERT_EQ(serial.risks.back(), 0.0) << what << ": the data lost their zero-risk trees";
        for (int threads : {2, 3, 8, 15}) {
          options.algotype = with_threads(algotype, threads);
          expect_same(serial, run(data, options), what + " threads " + std::to_string(threads));
        }
        options.algotype = algotype;
        for (int chunks : {2, 5})
          expect_same(serial, run_in_chunks(data, options, chunks), what + " chunks " + std::to_string(chunks));
        if (HasFatalFailure()) return;
      }
    }
  }
}

// Risk 0 reached by the root split of the tree one level down, by splits
// before it and after it, among many two-valued splits (runs of several a
// task) or few: the threads keep the serial search's first split.
TEST(Threads, RiskZeroAroundTheSplitOneLevelDownKeepsTheFirstSplit) {
  std::vector<int> late(40, -1), early{0, 1, 2}, spread;
  for (int b : {0, 1, 2}) late.push_back(b);
  early.insert(early.end(), 40, -1);
  for (int k = 0; k < 14; ++k) spread.insert(spread.end(), {-1, k % 3, -1});
  const struct {
    const char* layout;
    std::vector<int> columns;
    int values, maxdepth;
  } cases[] = {
      {"bits after noise", late, 2, 4},
      {"bits before noise", early, 2, 4},
      {"bits spread", spread, 2, 4},
      {"bits spread, many values", spread, 6, 4},
      {"copies", {-1, 0, -1, 1, 2, 0, -1, 1, 2}, 2, 5},
  };
  for (const auto& c : cases) {
    const Data data = parity_in_columns(31, c.values, c.columns);
    for (int algotype : {1, 5}) {
      Options options;
      options.maxdepth = c.maxdepth;
      options.algotype = with_threads(algotype, 1);
      const Result serial = run(data, options);
      const std::string what = std::string(c.layout) + " algotype " + std::to_string(algotype);
      ASSERT_EQ(serial.risks.back(), 0.0) << what << ": the data lost their zero-risk trees";
      for (int threads : {2, 8, 15}) {
        options.algotype = with_threads(algotype, threads);
        expect_same(serial, run(data, options), what + " threads " + std::to_string(threads));
      }
      if (HasFatalFailure()) return;
    }
  }
}

// A chunk reads boundh as a risk reached before its splits: they must cost
// strictly less. Bounded by the chunks before it, or every chunk just above
// the optimum, the combined chunks are the serial outputs; on data where
// many root splits reach risk 0 the first one is kept.
TEST(Threads, ChunksBoundedByRisksReachedBeforeThemGiveTheSerialOutputs) {
  std::mt19937 rng(23);
  const int algotypes[] = {0, 1, 4, 5};
  for (int round = 0; round < kRounds / 2; ++round) {
    DataRecipe recipe;
    recipe.nobs = 10 + static_cast<int>(rng() % 70);
    recipe.npred = 2 + static_cast<int>(rng() % 6);
    recipe.values = 2 + static_cast<int>(rng() % (rng() % 2 ? 1 : 25));
    recipe.classes = 2 + static_cast<int>(rng() % 3);
    recipe.measure = rng() % 3 == 0 ? 3 : 1;
    const Data data = make_data(rng(), recipe);
    Options options;
    options.measurecode = recipe.measure;
    options.maxdepth = 4 + static_cast<int>(rng() % 2);
    options.algotype = with_threads(algotypes[rng() % 4], 1);
    const std::string what = "round " + std::to_string(round) + " algotype " +
                             std::to_string(options.algotype & 63) + " maxdepth " +
                             std::to_string(options.maxdepth);
    const Result serial = run(data, options);
    for (int chunks : {2, 3, 5})
      expect_same(serial, run_in_chunks_in_order(data, options, chunks),
                  what + " chunks in order " + std::to_string(chunks));
    Options above = options;
    above.boundh = std::nextafter(serial.risks.back(), 1e300);
    expect_same(serial, run_in_chunks(data, above, 3), what + " chunks above the optimum");
    if (HasFatalFailure()) return;
  }
  for (int values : {2, 4}) {
    for (int algotype : {1, 5}) {
      const Data data = parity_with_copies(7 + values, values);
      Options options;
      options.maxdepth = 4;
      options.algotype = with_threads(algotype, 1);
      const Result serial = run(data, options);
      const std::string what = "parity, values " + std::to_string(values) + " algotype " +
                               std::to_string(algotype);
      ASSERT_EQ(serial.risks.back(), 0.0) << what;
      for (int chunks : {2, 5})
        expect_same(serial, run_in_chunks_in_order(data, options, chunks),
                    what + " chunks in order " + std::to_string(chunks));
    }
  }
}

// Many predictors, depth limits at which the root's children have three or
// more split levels: their split loops are cut into predictor pieces that
// idle workers take.
Request wide_request(std::mt19937& rng, int round) {
  const int algotypes[] = {0, 1, 4, 5};
  DataRecipe recipe;
  recipe.nobs = 30 + static_cast<int>(rng() % 50);
  recipe.npred = 17 + static_cast<int>(rng() % 16);
  recipe.values = rng() % 2 ? 2 : 3 + static_cast<int>(rng() % 4);
  recipe.classes = 2 + static_cast<int>(rng() % 2);
  recipe.measure = rng() % 4 == 0 ? 3 : 1;
  Request r;
  r.data = make_data(rng(), recipe);
  r.options.measurecode = recipe.measure;
  r.options.maxdepth = 5;
  r.options.algotype = algotypes[rng() % 4];
  r.options.minnodesize = rng() % 4 == 0 ? 2 : 1;
  r.what = "wide round " + std::to_string(round) + " algotype " + std::to_string(r.options.algotype) +
           " values " + std::to_string(recipe.values);
  return r;
}

bool same_outputs(const Result& a, const Result& b) {
  auto cells = [](const std::vector<double>& u, const std::vector<double>& v) {
    return u.size() == v.size() && std::memcmp(u.data(), v.data(), u.size() * sizeof(double)) == 0;
  };
  return a.status == b.status && same_bits(a.risk, b.risk) && cells(a.risks, b.risks) &&
         cells(a.trees, b.trees) && cells(a.tree, b.tree);
}

TEST(Threads, SharedNodesBelowTheRootGiveTheSerialOutputs) {
  std::mt19937 rng(31);
  const int thread_counts[] = {2, 3, 8, 15};
  for (int round = 0; round < kRounds / 8; ++round) {
    Request r = wide_request(rng, round);
    const int base = r.options.algotype;
    r.options.algotype = with_threads(base, 1);
    const Result serial = run(r.data, r.options);
    for (int threads : thread_counts) {
      r.options.algotype = with_threads(base, threads);
      expect_same(serial, run(r.data, r.options), r.what + " threads " + std::to_string(threads));
    }
    if (HasFatalFailure()) return;
  }
  // Root children whose loops reach risk 0 in several pieces: the first
  // split of risk 0 is kept, the later pieces ended.
  for (int values : {2, 4}) {
    for (int algotype : {1, 5}) {
      const Data data = parity_with_copies(9 + values, values);
      Options options;
      options.maxdepth = 5;
      options.algotype = with_threads(algotype, 1);
      const Result serial = run(data, options);
      const std::string what = "parity, values " + std::to_string(values) + " algotype " + std::to_string(algotype);
      ASSERT_EQ(serial.risks.back(), 0.0) << what;
      for (int threads : thread_counts) {
        options.algotype = with_threads(algotype, threads);
        expect_same(serial, run(data, options), what + " threads " + std::to_string(threads));
      }
    }
  }
}

// Pieces of a shared node that each start one predictor late never try
// those predictors' splits: the comparison with one thread must see it.
TEST(Threads, PieceStartingLateIsCaught) {
  struct Case {
    int values, algotype;
  };
  const Case cases[] = {{2, 1}, {4, 1}, {2, 5}, {4, 5}};
  int differ = 0;
  long applied = 0;
  for (const Case& c : cases) {
    const Data data = parity_with_copies(9 + c.values, c.values);
    Options options;
    options.maxdepth = 5;
    options.algotype = with_threads(c.algotype, 1);
    const Result serial = run(data, options);
    dulmet::PlantedFaults faults;
    faults.piece_starts_late = true;
    dulmet::PlantedFaultScope scope(faults);
    options.algotype = with_threads(c.algotype, 2);
    differ += !same_outputs(serial, run(data, options));
    applied += dulmet::planted_faults().applied;
  }
  EXPECT_GT(applied, 0) << "no shared node was cut into pieces";
  EXPECT_GT(differ, 0) << "the late pieces went unseen";
}

// A chunk index that names no chunk is rejected, outputs untouched.
TEST(Threads, ChunkIndexBeyondTheChunksIsRejected) {
  DataRecipe recipe;
  recipe.nobs = 20;
  const Data data = make_data(3, recipe);
  const int cases[][2] = {{2, 2}, {1, 5}, {0, 1}, {127, 127}};
  for (const auto& c : cases) {
    Options options;
    options.algotype = with_chunk(with_threads(1, 2), c[0], c[1]);
    const Result r = run(data, options);
    EXPECT_EQ(r.status, 116) << c[0] << " chunks, index " << c[1];
    for (double v : r.risks) EXPECT_EQ(v, 0.0);
  }
  // Without the counter-free bit the higher bits are not read.
  Options options;
  options.algotype = 1 | 2 << 16 | 2 << 23;
  EXPECT_EQ(run(data, options).status, 45);
}

}  // namespace
}  // namespace dulmet_test
