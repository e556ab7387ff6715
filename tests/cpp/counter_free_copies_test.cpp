// Predictors that repeat an earlier one's splits (the same or reversed
// values, copies of copies) passed over by the count measures' depth
// engines under algotype bit 64: the outputs must stay those of the
// counting search, which tries every split; a predictor one object away
// from a copy is no copy and must still be tried.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "counter_free/context.h"
#include "search/algotype.h"
#include "search/test_seams.h"
#include "support/output_diff.h"
#include "support/problem.h"
#include "support/root_chunks.h"

namespace dulmet_test {
namespace {

// Appends a copy of predictor `from` (1-based), each value v taken to map(v).
template <class Map>
void append_column(Data& d, int from, Map map) {
  std::vector<double> column(d.x.begin() + (from - 1) * d.nobs, d.x.begin() + from * d.nobs);
  for (double& v : column) v = map(v);
  d.x.insert(d.x.end(), column.begin(), column.end());
  d.predtype.push_back(0);
  ++d.npred;
}

// Classes (three, or two by parity) that follow predictors 1 and 2 (noise aside), values 0..values-1,
// then a reversed copy of 1, a copy of 2, a reversed copy of that copy, a
// rising relabelling of 1, and a copy of 2 with one object moved.
Data with_copies(std::uint32_t seed, int nobs, int values, int measure, int classes) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> value(0, values - 1), noise(0, 5);
  Data d;
  d.nobs = nobs;
  d.npred = 4;
  d.predtype.assign(d.npred, 0);
  for (int k = 0; k < d.npred * nobs; ++k) d.x.push_back(value(rng));
  for (int o = 1; o <= nobs; ++o) {
    const int c = ((d.xat(o, 1) * 2 >= values) + (d.xat(o, 2) * 2 >= values)) % classes;
    d.y.push_back(1 + (noise(rng) == 0 ? (c + 1) % classes : c));
  }
  const double top = values - 1;
  append_column(d, 1, [top](double v) { return top - v; });
  append_column(d, 2, [](double v) { return v; });
  append_column(d, 6, [top](double v) { return top - v; });
  append_column(d, 1, [](double v) { return 3.0 * v + 2.0; });
  append_column(d, 2, [](double v) { return v; });
  d.xat(nobs / 2, d.npred) = d.xat(nobs / 2, d.npred) == 0.0 ? 1.0 : 0.0;
  if (measure == 3) {
    d.prior = {0.5, 0.3, 0.2};
    d.lossm = {0, 1, 3, 2, 0, 1, 1, 4, 0};
  }
  return d;
}

struct Case {
  int values, nobs, measure, maxdepth, algotype, minnodesize;
  int classes = 3;  // measure 1 only below three
};

std::string name(const Case& c) {
  return std::to_string(c.classes) + " classes, values " + std::to_string(c.values) + ", n " + std::to_string(c.nobs) + ", measure " +
         std::to_string(c.measure) + ", maxdepth " + std::to_string(c.maxdepth) + ", algotype " +
         std::to_string(c.algotype) + ", minnodesize " + std::to_string(c.minnodesize);
}

// Two-valued and many-valued data, both count measures, every depth kind
// (risk alone, its tree, every limit), the two-level solvers and deeper.
const Case kCases[] = {
    {2, 120, 1, 2, 1, 1},  {2, 200, 1, 3, 1, 1}, {2, 160, 3, 3, 5, 1}, {2, 150, 1, 4, 4, 3},
    {2, 180, 1, 4, 0, 1},  {6, 120, 1, 2, 1, 1}, {6, 150, 1, 3, 5, 1}, {5, 140, 3, 3, 1, 2},
    {8, 100, 1, 4, 4, 1},  {4, 160, 1, 4, 1, 1}, {7, 90, 3, 4, 0, 1},
    {2, 200, 1, 3, 1, 1, 2}, {2, 170, 1, 4, 5, 1, 2}, {6, 140, 1, 4, 1, 1, 2},
};

Options options_of(const Case& c) {
  Options o;
  o.measurecode = c.measure;
  o.maxdepth = c.maxdepth;
  o.algotype = c.algotype;
  o.minnodesize = c.minnodesize;
  return o;
}

// The predictors the count measures' data mark as copies of earlier ones.
std::vector<unsigned char> copies_of(const Data& d, const Options& o) {
  StateScope scope(d, o);
  dulmet::counter_free::Context c;
  dulmet::counter_free::build_context(c);
  std::vector<unsigned char> marked(c.p, 0);
  for (int q = 0; q < c.p; ++q) marked[q] = c.copy(q);
  return marked;
}

TEST(CounterFreeCopies, CopiedPredictorsMatchTheCountingSearch) {
  std::uint32_t seed = 11;
  for (const Case& c : kCases) {
    const Data d = with_copies(++seed, c.nobs, c.values, c.measure, c.classes);
    const Options o = options_of(c);
    const std::vector<unsigned char> marks{0, 0, 0, 0, 1, 1, 1, 1, 0};
    EXPECT_EQ(copies_of(d, o), marks) << name(c);
    const Result counting = run(d, o);
    ASSERT_EQ(counting.status, 45) << name(c);
    for (int threads : {1, 3}) {
      Options free = o;
      free.algotype = with_threads(c.algotype, threads);
      EXPECT_EQ(first_output_difference(counting, run(d, free)), "")
          << name(c) << ", threads " << threads;
    }
    for (int chunks : {2, 3})
      EXPECT_EQ(first_output_difference(counting, run_in_chunks(d, o, chunks)), "")
          << name(c) << ", chunks " << chunks;
  }
}

// Marking a predictor of splits of its own as a copy must show: the
// comparison above would catch a mark too many.
TEST(CounterFreeCopies, PlantedFalseCopyIsCaught) {
  int differ = 0;
  long applied = 0;
  std::uint32_t seed = 11;
  for (const Case& c : kCases) {
    const Data d = with_copies(++seed, c.nobs, c.values, c.measure, c.classes);
    const Options o = options_of(c);
    const Result counting = run(d, o);
    dulmet::PlantedFaults faults;
    faults.original_marked_copy = true;
    dulmet::PlantedFaultScope scope(faults);
    Options free = o;
    free.algotype = with_threads(c.algotype, 1);
    differ += !first_output_difference(counting, run(d, free)).empty();
    applied += dulmet::planted_faults().applied;
  }
  EXPECT_GT(applied, 0) << "no engine read the planted mark";
  EXPECT_GT(differ, 0) << "a predictor passed over went unseen";
}

}  // namespace
}  // namespace dulmet_test
