// Sums-of-squares requests with algotype bit 64 against the same requests
// without it: status, risks, risk, trees and tree agree bit for bit, for
// responses whose sums are exact, round, or round below zero.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "counter_free/squares_data.h"
#include "counter_free/squares_search.h"
#include "search/algotype.h"
#include "search/test_seams.h"
#include "support/output_diff.h"
#include "support/problem.h"
#include "support/random_request.h"

using namespace dulmet_test;

namespace {

// Whether the counter-free search answers the request itself rather than
// give it back to the counter-mode search.
bool answered(const Data& d, const Options& o) {
  StateScope scope(d, o);
  dulmet::counter_free::SquaresData s;
  dulmet::counter_free::build_squares(s);
  if (!s.finite) return false;
  try {
    dulmet::counter_free::SquaresEngine engine(s, std::size_t{1} << 24);
    engine.risk(s.maxlevel);
    return true;
  } catch (const dulmet::counter_free::OutOfOrderRisk&) {
    return false;
  }
}

std::string difference(const Data& d, const Options& o) {
  const Result counting = run(d, o);
  Options flagged = o;
  flagged.algotype |= dulmet::kCounterFreeBit;
  const Result free = run(d, flagged);
  if (std::string diff = first_output_difference(counting, free); !diff.empty()) return diff;
  return counters_off_preset(free);
}

struct Sweep {
  std::vector<std::string> differences;
  int answered = 0, below_zero = 0;
};

Sweep sweep(Responses family, std::uint32_t seed, int count) {
  std::mt19937 rng(seed);
  Sweep s;
  for (int t = 0; t < count && s.differences.size() < 5; ++t) {
    const RandomRequest r = random_squares_request(rng, family);
    s.answered += answered(r.data, r.options);
    s.below_zero += run(r.data, r.options).risks[0] < 0.0;
    if (std::string d = difference(r.data, r.options); !d.empty())
      s.differences.push_back("case " + std::to_string(t) + " (" + r.description + "): " + d);
  }
  return s;
}

// Predictors of `values` values; the first two carry steps of the response.
Data regression(int nobs, int npred, int values, std::uint32_t seed, bool whole) {
  std::mt19937 rng(seed);
  Data d;
  d.nobs = nobs;
  d.npred = npred;
  d.predtype.assign(npred, 0);
  std::uniform_int_distribution<int> value(1, values), level(0, 4);
  std::normal_distribution<double> noise(0.0, 1.0);
  for (int i = 0; i < npred * nobs; ++i) d.x.push_back(value(rng));
  for (int o = 1; o <= nobs; ++o) {
    const double signal = (2 * d.xat(o, 1) > values ? 2.0 : 0.0) + (4 * d.xat(o, 2) > 3 * values ? 1.0 : 0.0);
    d.y.push_back(whole ? signal + level(rng) : signal + noise(rng));
  }
  return d;
}
}  // namespace

TEST(SquaresCounterFree, EveryResponseFamilyMatchesTheCountingSearch) {
  const struct {
    Responses family;
    const char* name;
    int least, most;  // the share of requests the counter-free search answers, in percent
    bool below_zero;  // some first risk rounds below zero
  } families[] = {
      {Responses::spread, "spread", 100, 100, false},
      {Responses::whole_numbers, "whole numbers", 100, 100, false},
      {Responses::halves, "halves", 100, 100, false},
      {Responses::decimals, "decimals", 90, 100, false},  // copies of 20.1 can round below zero
      {Responses::offset_whole, "offset whole numbers", 100, 100, false},
      {Responses::offset_noise, "offset noise", 50, 99, true},
  };
  constexpr int kCases = 120;
  std::uint32_t seed = 20261225;
  for (const auto& f : families) {
    const Sweep s = sweep(f.family, seed++, kCases);
    for (const std::string& d : s.differences) ADD_FAILURE() << f.name << ": " << d;
    EXPECT_GE(100 * s.answered, f.least * kCases) << f.name << ": " << s.answered;
    EXPECT_LE(100 * s.answered, f.most * kCases) << f.name << ": " << s.answered;
    EXPECT_EQ(s.below_zero > 0, f.below_zero) << f.name << ": " << s.below_zero;
  }
}

TEST(SquaresCounterFree, LargerDataMatchTheCountingSearch) {
  const struct {
    int nobs, npred, values, maxdepth, algotype;
    bool whole;
    int minnodesize;
    double minh;  // a share of the root's variance: two-level sides that stop as homogeneous
  } cases[] = {
      {150, 3, 60, 3, 1, false, 1, 0},  {150, 3, 60, 3, 5, true, 1, 0},
      {60, 3, 60, 4, 0, false, 1, 0},   {60, 2, 60, 4, 1, true, 1, 0},
      {300, 8, 2, 3, 1, true, 1, 0},    {200, 6, 2, 4, 5, true, 1, 0},
      {200, 6, 2, 3, 1, false, 1, 0},   {400, 14, 2, 4, 1, true, 40, 0},
      {400, 14, 2, 4, 5, true, 20, 0.5}, {400, 14, 2, 3, 1, true, 1, 0.7},
  };
  for (const auto& c : cases) {
    const Data d = regression(c.nobs, c.npred, c.values, 7 + c.nobs, c.whole);
    Options o;
    o.measurecode = 0;
    o.maxdepth = c.maxdepth;
    o.algotype = c.algotype;
    o.minnodesize = c.minnodesize;
    o.minh = c.minh;
    ASSERT_TRUE(answered(d, o));
    EXPECT_EQ(difference(d, o), "") << c.nobs << " x " << c.npred << " maxdepth " << c.maxdepth;
  }
}

namespace {
enum class Kind { whole, noise, offset, mirrored };

// Long value orders whose parents of leaves are screened threshold by
// threshold: `values` values per predictor (the last predictor a copy of
// the first, so their splits tie), `ndep` response columns of `kind`:
// whole numbers (exact sums), noise, noise on a large offset (sums that
// round, the screening margin near the gaps), or a response symmetric in
// the first predictor's order (mirrored splits tie).
Data long_orders(int nobs, int npred, int values, int ndep, Kind kind, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Data d;
  d.nobs = nobs;
  d.npred = npred;
  d.ndep = ndep;
  d.predtype.assign(npred, 0);
  std::uniform_int_distribution<int> value(1, values), level(0, 3);
  std::normal_distribution<double> noise(0.0, 1.0);
  for (int i = 0; i < (npred - 1) * nobs; ++i) d.x.push_back(value(rng));
  for (int o = 0; o < nobs; ++o) d.x.push_back(d.x[o]);
  for (int k = 0; k < ndep; ++k) {
    for (int o = 1; o <= nobs; ++o) {
      const double x = d.xat(o, 1), step = 3 * x > values ? 2.0 : 0.0;
      switch (kind) {
        case Kind::whole: d.y.push_back(step + level(rng) + k); break;
        case Kind::noise: d.y.push_back(step + noise(rng)); break;
        case Kind::offset: d.y.push_back(1e6 + step + 1e-3 * noise(rng)); break;
        case Kind::mirrored: d.y.push_back(std::fabs(2 * x - values - 1) + 0.25 * k); break;
      }
    }
  }
  return d;
}
}  // namespace

// Parents of leaves with hundreds of thresholds per predictor: every
// threshold screened, the winners divided out or summed in object order.
TEST(SquaresCounterFree, ScreenedThresholdsMatchTheCountingSearch) {
  const struct {
    int nobs, npred, values, ndep;
    Kind kind;
    int maxdepth, algotype, minnodesize;
  } cases[] = {
      {400, 3, 400, 1, Kind::whole, 2, 1, 1},    {400, 3, 400, 1, Kind::noise, 2, 1, 1},
      {400, 3, 400, 1, Kind::offset, 2, 5, 1},   {300, 2, 300, 1, Kind::mirrored, 2, 1, 1},
      {300, 3, 5, 1, Kind::noise, 2, 1, 1},      {300, 3, 5, 1, Kind::whole, 3, 1, 1},
      {200, 3, 200, 2, Kind::noise, 2, 1, 1},    {200, 3, 200, 2, Kind::whole, 3, 5, 1},
      {250, 3, 250, 1, Kind::noise, 2, 1, 30},   {250, 3, 250, 2, Kind::whole, 3, 1, 12},
      {120, 3, 120, 1, Kind::offset, 3, 1, 1},   {120, 3, 120, 1, Kind::mirrored, 3, 5, 1},
  };
  int served = 0;
  for (const auto& c : cases) {
    const Data d = long_orders(c.nobs, c.npred, c.values, c.ndep, c.kind, 11 + c.nobs + c.ndep);
    Options o;
    o.measurecode = 0;
    o.maxdepth = c.maxdepth;
    o.algotype = c.algotype;
    o.minnodesize = c.minnodesize;
    served += answered(d, o);
    EXPECT_EQ(difference(d, o), "") << c.nobs << " x " << c.npred << ", " << c.values
                                    << " values, ndep " << c.ndep << ", maxdepth " << c.maxdepth
                                    << ", minnodesize " << c.minnodesize;
  }
  EXPECT_GE(served, 10);  // the few given back are checked all the same
}

// Nodes two levels above the leaves whose children are both screened in
// one sweep of the node's value orders, the tails taken as totals less
// heads: exact sums, sums that round (near the margin on a large offset),
// mirrored and copied predictors that tie, few values with many ties, and
// the kernel below a root of three levels; every limit and risk alone too.
TEST(SquaresCounterFree, TwoLevelSweepsMatchTheCountingSearch) {
  const struct {
    int nobs, npred, values;
    Kind kind;
    int maxdepth, algotype;
    bool served;  // risks on the large offset round below zero: given back
  } cases[] = {
      {200, 3, 200, Kind::noise, 3, 1, true},    {200, 3, 200, Kind::whole, 3, 1, true},
      {180, 3, 180, Kind::offset, 3, 1, false},  {160, 3, 160, Kind::mirrored, 3, 1, true},
      {200, 3, 4, Kind::noise, 3, 5, true},      {200, 3, 7, Kind::offset, 3, 0, false},
      {200, 3, 7, Kind::whole, 3, 0, true},      {90, 3, 90, Kind::noise, 4, 1, true},
      {90, 2, 90, Kind::offset, 4, 5, false},
  };
  for (const auto& c : cases) {
    const Data d = long_orders(c.nobs, c.npred, c.values, 1, c.kind, 17 + c.nobs + c.values);
    Options o;
    o.measurecode = 0;
    o.maxdepth = c.maxdepth;
    o.algotype = c.algotype;
    const std::string what = std::to_string(c.nobs) + " x " + std::to_string(c.npred) + ", " +
                             std::to_string(c.values) + " values, maxdepth " +
                             std::to_string(c.maxdepth) + ", algotype " +
                             std::to_string(c.algotype);
    EXPECT_EQ(answered(d, o), c.served) << what;
    EXPECT_EQ(difference(d, o), "") << what;
  }
}

namespace {
// Two-valued predictors, one per threshold of `columns` numeric columns of
// `thresholds` + 1 values; whole-number responses that step in the first.
Data binarised(int nobs, int columns, int thresholds, int ndep, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> value(0, thresholds), level(0, 3);
  std::vector<int> raw(static_cast<std::size_t>(nobs) * columns);
  for (int& v : raw) v = value(rng);
  Data d;
  d.nobs = nobs;
  d.npred = columns * thresholds;
  d.ndep = ndep;
  d.predtype.assign(d.npred, 0);
  for (int j = 0; j < columns; ++j)
    for (int t = 0; t < thresholds; ++t)
      for (int o = 0; o < nobs; ++o) d.x.push_back(raw[j * nobs + o] > t ? 1 : 0);
  for (int k = 0; k < ndep; ++k)
    for (int o = 0; o < nobs; ++o)
      d.y.push_back((raw[o] > thresholds / 2 ? 2 : 0) + (rng() % 5 == 0 ? level(rng) : 0) + k);
  return d;
}
}  // namespace

// Two-valued predictors that binarise a few numeric columns at every
// threshold, as the binarised data sets do: the sides of neighbouring
// splits differ by a few objects, so two-level nodes take their sums from
// the node counted before, by the objects that differ.
TEST(SquaresCounterFree, NestedBinarisedSplitsMatchTheCountingSearch) {
  const struct {
    int nobs, columns, thresholds, ndep, maxdepth, algotype, minnodesize;
  } cases[] = {
      {300, 3, 8, 1, 4, 1, 1}, {300, 3, 8, 1, 5, 5, 1}, {240, 2, 10, 2, 4, 1, 1},
      {240, 3, 6, 1, 4, 5, 6}, {200, 4, 5, 2, 4, 0, 3},
  };
  for (const auto& c : cases) {
    const Data d = binarised(c.nobs, c.columns, c.thresholds, c.ndep, 31 + c.nobs + c.ndep);
    Options o;
    o.measurecode = 0;
    o.maxdepth = c.maxdepth;
    o.algotype = c.algotype;
    o.minnodesize = c.minnodesize;
    ASSERT_TRUE(answered(d, o));
    EXPECT_EQ(difference(d, o), "") << c.nobs << " x " << d.npred << ", ndep " << c.ndep
                                    << ", maxdepth " << c.maxdepth << ", minnodesize "
                                    << c.minnodesize;
  }
}

namespace {
// Appends column `from` (1-based) of d, each value v taken to map(v).
template <class Map>
void append_column(Data& d, int from, Map map, int type = 0) {
  std::vector<double> column(d.x.begin() + (from - 1) * d.nobs, d.x.begin() + from * d.nobs);
  for (double& v : column) v = map(v);
  d.x.insert(d.x.end(), column.begin(), column.end());
  d.predtype.push_back(type);
  ++d.npred;
}

// The predictors the sums-of-squares data mark as copies of earlier ones.
std::vector<unsigned char> copies_of(const Data& d) {
  Options o;
  o.measurecode = 0;
  o.maxdepth = 2;
  StateScope scope(d, o);
  dulmet::counter_free::SquaresData s;
  dulmet::counter_free::build_squares(s);
  std::vector<unsigned char> marked(s.p, 0);
  for (int q = 0; q < s.p; ++q) marked[q] = s.copy(q);
  return marked;
}
}  // namespace

// A predictor is a copy when its values are an earlier one's under a map
// that keeps or reverses their order; anything less, or an unordered one,
// is not.
TEST(SquaresCounterFree, CopiesOfEarlierPredictorsAreMarked) {
  const struct {
    const char* name;
    double (*map)(double);
    int type;
    bool copy;
  } cases[] = {
      {"identical", [](double v) { return v; }, 0, true},
      {"reversed", [](double v) { return 9.0 - v; }, 0, true},
      {"rising relabelling", [](double v) { return 3.0 * v + 7.0; }, 0, true},
      {"falling relabelling", [](double v) { return -2.0 * v * v; }, 0, true},
      {"two values merged", [](double v) { return v < 3.0 ? 1.0 : v; }, 0, false},
      {"not monotone", [](double v) { return v == 2.0 ? 9.0 : v; }, 0, false},
      {"constant", [](double) { return 4.0; }, 0, false},
      {"unordered identical", [](double v) { return v; }, 1, false},
  };
  for (const auto& c : cases) {
    Data d = regression(40, 2, 5, 77, true);
    append_column(d, 1, c.map, c.type);
    const std::vector<unsigned char> marked = copies_of(d);
    ASSERT_EQ(marked.size(), 3u);
    EXPECT_EQ(marked[0] + marked[1], 0) << c.name;
    EXPECT_EQ(marked[2] != 0, c.copy) << c.name;
  }
  // One object apart is no copy; a copy of a copy is one.
  Data d = regression(40, 2, 5, 78, true);
  append_column(d, 2, [](double v) { return v; });
  d.xat(17, 3) = d.xat(17, 3) == 1.0 ? 2.0 : 1.0;
  append_column(d, 1, [](double v) { return -v; });
  append_column(d, 4, [](double v) { return v + 1.0; });
  EXPECT_EQ(copies_of(d), (std::vector<unsigned char>{0, 0, 0, 1, 1}));
}

// Copied, reversed and complementary predictors beside their originals,
// the response stepping in an original: their ties go to the earlier
// predictor at every node, in the sweeps of parents of leaves, the paired
// sweeps of two-level nodes and the pair sums of two-valued data, with
// several response columns, a minimum node size and threads.
TEST(SquaresCounterFree, CopiedPredictorsMatchTheCountingSearch) {
  const struct {
    bool two_valued;
    int nobs, values, ndep, maxdepth, algotype, minnodesize, threads;
  } cases[] = {
      {false, 120, 6, 1, 3, 1, 1, 1},  {false, 150, 150, 1, 3, 5, 1, 1},
      {false, 90, 4, 1, 4, 1, 1, 4},   {false, 100, 8, 2, 3, 0, 3, 1},
      {true, 200, 6, 1, 3, 1, 1, 1},   {true, 200, 6, 1, 4, 5, 1, 1},
      {true, 160, 5, 2, 4, 1, 4, 1},   {true, 180, 6, 1, 4, 1, 1, 4},
  };
  for (const auto& c : cases) {
    Data d = c.two_valued ? binarised(c.nobs, 3, c.values, c.ndep, 5 + c.nobs)
                          : regression(c.nobs, 3, c.values, 5 + c.nobs, c.ndep == 1);
    if (!c.two_valued && c.ndep == 2)
      for (int o = 0; o < c.nobs; ++o) d.y.push_back(d.y[o] * 0.5 + (o % 3));
    d.ndep = c.ndep;
    const int base = d.npred;
    append_column(d, 1, [](double v) { return -v; });
    append_column(d, 2, [](double v) { return v; });
    append_column(d, base, [](double v) { return 1.0 - v; });
    append_column(d, 1, [](double v) { return 2.0 * v + 1.0; });
    Options o;
    o.measurecode = 0;
    o.maxdepth = c.maxdepth;
    o.algotype = c.algotype;
    o.minnodesize = c.minnodesize;
    const std::string what = std::string(c.two_valued ? "two-valued" : "numeric") + ", " +
                             std::to_string(c.nobs) + " x " + std::to_string(d.npred) +
                             ", ndep " + std::to_string(c.ndep) + ", maxdepth " +
                             std::to_string(c.maxdepth) + ", algotype " +
                             std::to_string(c.algotype);
    const std::vector<unsigned char> marked = copies_of(d);
    EXPECT_EQ(std::count(marked.end() - 4, marked.end(), 1), 4) << what;
    ASSERT_TRUE(answered(d, o)) << what;
    EXPECT_EQ(difference(d, o), "") << what;
    if (c.threads > 1) {
      Options serial = o, shared = o;
      serial.algotype |= dulmet::kCounterFreeBit;
      shared.algotype |= dulmet::kCounterFreeBit | c.threads << 8;
      EXPECT_EQ(first_output_difference(run(d, serial), run(d, shared)), "") << what;
    }
  }
}

// The pairs of two-level nodes weighed four at a time: runs of varying
// predictors of every length (the last pairs of a row one at a time),
// sides that may not split (the homogeneity stop, a node of one object),
// cells left empty, responses of many values.
TEST(SquaresCounterFree, PairsOfTwoValuedPredictorsInEveryRowLength) {
  const struct {
    int nobs, columns, thresholds, maxdepth;
    double minh;
  } cases[] = {
      {40, 1, 1, 2, 0.0},   {60, 1, 3, 3, 0.0},   {80, 1, 5, 3, 0.0},  {90, 2, 3, 3, 0.0},
      {120, 3, 3, 3, 0.0},  {150, 2, 7, 3, 0.0},  {12, 3, 4, 4, 0.0},  {200, 3, 6, 3, 0.3},
      {160, 2, 9, 4, 0.05}, {200, 4, 4, 4, 0.0},
  };
  for (const auto& c : cases) {
    Data d = binarised(c.nobs, c.columns, c.thresholds, 1, 61 + c.nobs + c.thresholds);
    for (int o = 0; o < c.nobs; ++o) d.y[o] += 0.25 * (o % 7);  // many values, still exact
    for (int algotype : {0, 1}) {
      Options o;
      o.measurecode = 0;
      o.maxdepth = c.maxdepth;
      o.algotype = algotype;
      o.minh = c.minh;
      const std::string what = std::to_string(c.nobs) + " x " + std::to_string(d.npred) +
                               ", maxdepth " + std::to_string(c.maxdepth) + ", minh " +
                               std::to_string(c.minh) + ", algotype " + std::to_string(algotype);
      ASSERT_TRUE(answered(d, o)) << what;
      EXPECT_EQ(difference(d, o), "") << what;
    }
  }
}

// Threads search the root's predictors: the five outputs are the serial
// ones (which the tests above hold to counter mode's) for any number of
// threads; planted ties
// (copied predictors, mirrored responses) across the predictors' tasks go
// to the first.
TEST(SquaresCounterFree, ThreadsGiveTheSerialOutputs) {
  const struct {
    int nobs, npred, values, ndep;
    Kind kind;
    int maxdepth, algotype;
  } cases[] = {
      {150, 4, 150, 1, Kind::noise, 4, 1},   {150, 4, 150, 1, Kind::whole, 4, 5},
      {120, 3, 120, 2, Kind::noise, 4, 0},   {80, 4, 80, 1, Kind::mirrored, 4, 1},
      {200, 6, 4, 1, Kind::whole, 4, 4},     {120, 4, 120, 1, Kind::offset, 4, 1},
      {60, 3, 60, 1, Kind::whole, 5, 1},
      // Two-valued: the copy's one split repeats the first predictor's.
      {120, 6, 2, 1, Kind::whole, 4, 1},     {90, 5, 2, 2, Kind::noise, 4, 5},
  };
  for (const auto& c : cases) {
    const Data d = long_orders(c.nobs, c.npred, c.values, c.ndep, c.kind, 3 + c.nobs);
    Options o;
    o.measurecode = 0;
    o.maxdepth = c.maxdepth;
    o.algotype = c.algotype;
    const std::string what = std::to_string(c.nobs) + " x " + std::to_string(c.npred) +
                             ", maxdepth " + std::to_string(c.maxdepth) + ", algotype " +
                             std::to_string(c.algotype);
    Options serial = o;
    serial.algotype |= dulmet::kCounterFreeBit;
    const Result one = run(d, serial);
    for (int threads : {2, 3, 8}) {
      Options shared = serial;
      shared.algotype |= threads << 8;
      const Result many = run(d, shared);
      EXPECT_EQ(first_output_difference(one, many), "") << what << ", " << threads << " threads";
    }
  }
}

// A planted fault in the bounds must show up as a difference.
TEST(SquaresCounterFree, PlantedBoundFaultsAreCaught) {
  const dulmet::PlantedFaults plants[] = {{0.5, 0.0, 0}, {0.0, 0.5, 0}};
  for (const auto& plant : plants) {
    dulmet::PlantedFaultScope scope(plant);
    const Sweep s = sweep(Responses::whole_numbers, 99, 60);
    EXPECT_GT(dulmet::planted_faults().applied, 0);
    EXPECT_FALSE(s.differences.empty()) << "excess " << plant.lower_bound_excess << " deficit "
                                        << plant.upper_bound_deficit;
  }
}

// A screening margin narrowed by a planted fault passes over thresholds
// that win: parents of leaves alone (maxdepth 2), where no other bound
// acts, and the pairs of children of two-level nodes (maxdepth 3).
TEST(SquaresCounterFree, PlantedScreeningFaultIsCaught) {
  const struct {
    Kind kind;
    double excess;  // a few per cent of the root's risk
    int maxdepth;  // 3: the children of two-level nodes, screened in pairs
  } cases[] = {{Kind::whole, 40.0, 2}, {Kind::noise, 20.0, 2}, {Kind::whole, 40.0, 3},
               {Kind::noise, 20.0, 3}};
  for (const auto& c : cases) {
    const Data d = long_orders(c.maxdepth == 2 ? 300 : 150, 3, 300, 1, c.kind, 5);
    Options o;
    o.measurecode = 0;
    o.maxdepth = c.maxdepth;
    o.algotype = 1;
    ASSERT_EQ(difference(d, o), "");
    dulmet::PlantedFaultScope scope({c.excess, 0.0, 0});
    EXPECT_NE(difference(d, o), "") << "excess " << c.excess << ", maxdepth " << c.maxdepth;
    EXPECT_GT(dulmet::planted_faults().applied, 0);
  }
}

// The same on two-valued data, whose two-level nodes screen every pair of
// predictors' cells with reciprocals before dividing.
TEST(SquaresCounterFree, PlantedPairScreeningFaultIsCaught) {
  const Data d = binarised(300, 3, 8, 1, 41);
  Options o;
  o.measurecode = 0;
  o.maxdepth = 3;
  o.algotype = 0;  // the risk alone: the root's two levels from its pairs only
  ASSERT_TRUE(answered(d, o));
  ASSERT_EQ(difference(d, o), "");
  dulmet::PlantedFaultScope scope({30.0, 0.0, 0});
  EXPECT_NE(difference(d, o), "");
}

// What the search may assume about rounding, from the responses alone.
TEST(SquaresCounterFree, RoundingFactsOfTheResponses) {
  const struct {
    std::vector<double> y;
    int ndep;
    bool exact, nonnegative;
  } cases[] = {
      {{1, 2, 3, 2, 2}, 1, true, true},
      {{0.5, -0.25, 1.75, 0.5}, 1, true, true},
      {{1e6, 1e6 + 1, 1e6 + 3}, 1, true, true},
      {{0.1, 0.7, 0.3, 2.9}, 1, false, true},            // no ties, wide gaps
      {{1e8, 1e8 + 1e-7, 1e8 - 3e-7}, 1, false, false},  // gaps within rounding
      {{0.1, 0.1, 0.1, 0.2}, 1, false, false},            // three copies of 0.1 round below zero
      {{1, 2, 3, 0.1, 0.1, 0.1}, 2, false, true},         // one column without ties is enough
      {{1e300, 1.0}, 1, false, false},                    // squares overflow
  };
  for (const auto& c : cases) {
    dulmet::counter_free::SquaresData s;
    s.ndep = c.ndep;
    s.n = static_cast<int>(c.y.size()) / c.ndep;
    s.y = c.y;
    dulmet::counter_free::measure_rounding(s);
    EXPECT_EQ(s.exact, c.exact) << c.y[0] << " .. " << c.y.back();
    EXPECT_EQ(s.nonnegative, c.nonnegative) << c.y[0] << " .. " << c.y.back();
  }
}

namespace {
enum class Means { spread, tied, whole, offset };

// `factors` unordered predictors of `categories` codes (some objects coded
// below 1 or at the top, which never go left) and `ordered` numeric ones;
// the response steps with the first factor's category: spread means, tied
// means (categories in pairs of one mean, so subsets tie), whole numbers
// (exact sums), or spread means on a large offset (sums that round).
Data factor_regression(int nobs, int factors, int categories, int ordered, int ndep, Means means,
                       std::uint32_t seed) {
  std::mt19937 rng(seed);
  Data d;
  d.nobs = nobs;
  d.npred = factors + ordered;
  d.ndep = ndep;
  d.predtype.assign(d.npred, 0);
  std::uniform_int_distribution<int> code(1, categories), odd(0, 9), value(1, 12), level(0, 3);
  std::normal_distribution<double> noise(0.0, 0.3);
  for (int i = 1; i <= d.npred; ++i) {
    const bool factor = i <= factors;
    d.predtype[i - 1] = factor ? 1 : 0;
    for (int o = 1; o <= nobs; ++o) {
      int v = factor ? code(rng) : value(rng);
      if (factor && odd(rng) == 0) v = odd(rng) < 5 ? 0 : -2;
      d.x.push_back(v);
    }
    if (factor) d.xat(1, i) = categories;  // the top code sets the category count
  }
  for (int k = 0; k < ndep; ++k)
    for (int o = 1; o <= nobs; ++o) {
      const int c = static_cast<int>(d.xat(o, 1));
      const double step = means == Means::tied ? (c + 1) / 2 : (c * 7) % 5;
      const double x = ordered > 0 ? (d.xat(o, factors + 1) > 6 ? 1.5 : 0.0) : 0.0;
      const double y = means == Means::whole ? step + x + level(rng) + k : step + x + noise(rng);
      d.y.push_back(means == Means::offset ? 1e4 + y : y);
    }
  return d;
}
}  // namespace

// Subset splits of unordered predictors: 2 to 16 categories, codes that never
// go left, tied means, small-node penalties and homogeneity stops, every
// depth kind; the five outputs of counter mode bit for bit.
TEST(SquaresCounterFree, FactorSubsetsMatchTheCountingSearch) {
  const struct {
    int nobs, factors, categories, ordered, ndep;
    Means means;
    int maxdepth, algotype, minnodesize;
    double minh;
  } cases[] = {
      {40, 1, 2, 0, 1, Means::spread, 2, 1, 1, 0},  {60, 1, 5, 1, 1, Means::spread, 3, 1, 1, 0},
      {60, 1, 8, 1, 1, Means::tied, 2, 5, 1, 0},    {50, 1, 6, 2, 1, Means::tied, 3, 1, 1, 0},
      {80, 1, 8, 2, 1, Means::whole, 3, 0, 1, 0},   {60, 2, 4, 1, 2, Means::whole, 3, 1, 1, 0},
      {60, 2, 5, 0, 1, Means::spread, 4, 4, 6, 0},  {70, 1, 7, 1, 2, Means::spread, 3, 5, 8, 0},
      {50, 1, 8, 1, 1, Means::tied, 3, 1, 3, 0.3},  {30, 1, 3, 1, 1, Means::whole, 5, 1, 1, 0},
      {200, 1, 8, 2, 1, Means::spread, 2, 1, 1, 0}, {200, 1, 8, 2, 1, Means::whole, 2, 1, 1, 0},
      // Many categories at parents of leaves: branches passed over on bounds.
      {200, 1, 16, 0, 1, Means::spread, 2, 1, 1, 0}, {200, 1, 16, 1, 1, Means::tied, 2, 1, 1, 0},
      {160, 1, 16, 0, 2, Means::whole, 2, 5, 1, 0},  {200, 1, 16, 0, 1, Means::spread, 2, 1, 4, 0},
      {200, 1, 16, 0, 1, Means::offset, 2, 1, 1, 0}, {80, 1, 6, 1, 1, Means::offset, 3, 1, 1, 0},
  };
  for (const auto& c : cases) {
    const Data d = factor_regression(c.nobs, c.factors, c.categories, c.ordered, c.ndep, c.means,
                                     17 + c.nobs + c.categories);
    Options o;
    o.measurecode = 0;
    o.maxdepth = c.maxdepth;
    o.algotype = c.algotype;
    o.minnodesize = c.minnodesize;
    o.minh = c.minh;
    EXPECT_TRUE(answered(d, o)) << c.nobs << " objects, " << c.categories << " categories";
    EXPECT_EQ(difference(d, o), "") << c.nobs << " objects, " << c.factors << " factors of "
                                    << c.categories << " categories, " << c.ordered
                                    << " ordered, ndep " << c.ndep << ", maxdepth " << c.maxdepth
                                    << ", minnodesize " << c.minnodesize << ", minh " << c.minh;
  }
}

namespace {
// Random factor requests (2 to 8 categories, absent categories, codes never
// sent left, twin categories whose subsets tie, minnodesize, minh) with the
// class codes turned into a numeric response: as they are (whole numbers,
// tied means), with noise, or with noise on a large offset (sums that round).
Sweep factor_sweep(Kind kind, std::uint32_t seed, int count) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, 0.5);
  FactorRange range;
  range.few_categories[0] = 2, range.few_categories[1] = 4;
  range.categories[0] = 5, range.categories[1] = 8;
  range.whole_numbers = true;
  range.work_cap = 1e7;
  Sweep s;
  for (int t = 0; t < count && s.differences.size() < 5; ++t) {
    RandomRequest r = random_factor_request_within(rng, range);
    r.options.measurecode = 0;
    for (double& y : r.data.y) {
      if (kind == Kind::noise) y += noise(rng);
      if (kind == Kind::offset) y = 1e6 + y + 1e-3 * noise(rng);
    }
    s.answered += answered(r.data, r.options);
    if (std::string d = difference(r.data, r.options); !d.empty())
      s.differences.push_back("case " + std::to_string(t) + " (" + r.description + "): " + d);
  }
  return s;
}
}  // namespace

TEST(SquaresCounterFree, RandomFactorRequestsMatchTheCountingSearch) {
  const struct {
    Kind kind;
    const char* name;
    int least;  // the share of requests the counter-free search answers, in percent
  } kinds[] = {{Kind::whole, "whole numbers", 100}, {Kind::noise, "noise", 100},
               {Kind::offset, "offset noise", 50}};  // risks that round below zero go back
  constexpr int kCases = 150;
  std::uint32_t seed = 20261226;
  for (const auto& k : kinds) {
    const Sweep s = factor_sweep(k.kind, seed++, kCases);
    for (const std::string& d : s.differences) ADD_FAILURE() << k.name << ": " << d;
    EXPECT_GE(100 * s.answered, k.least * kCases) << k.name << ": " << s.answered;
  }
}

// A screening margin narrowed by a planted fault passes over subsets that
// win at parents of leaves; a raised lower bound of a child, or a lowered
// bound handed to one (small-node penalties: children searched under
// bounds), passes over subsets at deeper nodes.
TEST(SquaresCounterFree, PlantedFaultsInSubsetSplitsAreCaught) {
  const struct {
    Means means;
    int maxdepth, minnodesize;
    dulmet::PlantedFaults plant;
  } cases[] = {{Means::whole, 2, 1, {5.0, 0.0, 0}},
               {Means::spread, 2, 1, {40.0, 0.0, 0}},
               {Means::spread, 3, 1, {40.0, 0.0, 0}},
               {Means::tied, 3, 4, {0.0, 40.0, 0}}};
  for (const auto& c : cases) {
    const Data d = factor_regression(120, 1, 8, 1, 1, c.means, 23);
    Options o;
    o.measurecode = 0;
    o.maxdepth = c.maxdepth;
    o.minnodesize = c.minnodesize;
    o.algotype = 1;
    ASSERT_EQ(difference(d, o), "");
    dulmet::PlantedFaultScope scope(c.plant);
    EXPECT_NE(difference(d, o), "") << "maxdepth " << c.maxdepth;
    EXPECT_GT(dulmet::planted_faults().applied, 0);
  }
}
