// Set-up of the level-2 heap as the recording hooks see it: the cells and
// the memory count it reports, when it is built at all, how a heap beyond
// memory only switches it off, and that an interrupted search stores
// nothing it did not finish.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "level2/level2heap.h"
#include "search/search_calls.h"
#include "search/state.h"
#include "support/all_sizes_calls.h"
#include "support/problem.h"
#include "support/recording_hooks.h"

using namespace dulmet_test;

namespace {
// Two predictors whose largest values are 3 and 2: maxs = (2, 1).
Data sizing_data() {
  Data d;
  d.nobs = 4;
  d.npred = 2;
  d.x = {1, 3, 2, 1, 2, 1, 1, 2};
  d.y = {1, 2, 1, 2};
  d.predtype = {0, 0};
  return d;
}

const dulmet::Tppheap& cell(int p, int q) { return dulmet::pp[(p - 1) + dulmet::npred * (q - 1)]; }

struct HeapRequest {
  int maxsize = 5, maxlevel = 3, algotype = 4;
};

// Sets up the heap for `d` with the given request, as the driver does.
void set_up(const Data& d, const HeapRequest& s) {
  recorder().reset();
  dulmet::maxlevel = s.maxlevel;
  dulmet::npred = d.npred;
  const int unit = 0, nobs = d.nobs, npred = d.npred;
  const double none = 0.0;
  setuplevel2heap(&unit, d.x.empty() ? &none : d.x.data(), &nobs, &npred, &s.maxsize, &s.algotype);
}

struct HeapGone {
  ~HeapGone() { deletelevel2heap(); }
};

std::uint32_t u(long v) { return static_cast<std::uint32_t>(v); }
}  // namespace

TEST(Level2HeapSetup, SizesTheCellsAndReportsTheirElements) {
  HeapGone gone;
  set_up(sizing_data(), {});
  EXPECT_EQ(recorder().heap_reports, 1);
  EXPECT_EQ(recorder().heap_status, 0);
  EXPECT_EQ(recorder().heap_count, 48);
  ASSERT_EQ(dulmet::level2heap, 1);
  EXPECT_EQ(dulmet::maxs[0], 2);
  EXPECT_EQ(dulmet::maxs[1], 1);
  struct Extents {
    int p, q, e1, e2, e3;
  };
  for (const Extents& e : {Extents{1, 2, 4, 2, 2}, Extents{2, 1, 4, 2, 2}, Extents{1, 1, 3, 3, 2},
                           Extents{2, 2, 2, 2, 2}}) {
    SCOPED_TRACE("cell " + std::to_string(e.p) + "," + std::to_string(e.q));
    const dulmet::Tppheap& c = cell(e.p, e.q);
    ASSERT_NE(c.bestrisk, nullptr);
    EXPECT_EQ(c.ext1, e.e1);
    EXPECT_EQ(c.ext2, e.e2);
    EXPECT_EQ(c.ext3, e.e3);
    EXPECT_EQ(std::vector<double>(c.bestrisk, c.bestrisk + e.e1 * e.e2 * e.e3),
              std::vector<double>(e.e1 * e.e2 * e.e3, -1.0));
  }
  // (a, b, s) = (3, 2, 2) of cell (1, 2) is seen at the same place of (2, 1).
  cell(1, 2).bestrisk[2 + 4 * 1 + 8 * 1] = 0.25;
  EXPECT_EQ(cell(2, 1).bestrisk[2 + 4 * 1 + 8 * 1], 0.25);
  EXPECT_NE(cell(1, 1).bestrisk, cell(2, 2).bestrisk);
}

TEST(Level2HeapSetup, BuiltOnlyForThePlainAllSizesSearchBelowTwoLevels) {
  HeapGone gone;
  struct Row {
    HeapRequest setup;
    bool built;
  };
  const std::vector<Row> rows = {
      {{0, 3, 4}, false},  {{5, 1, 4}, false}, {{5, 3, 0}, false},  {{5, 3, 5}, false},
      {{5, 3, 6}, false},  {{5, 3, 7}, false}, {{5, 2, 4}, true},   {{5, 3, 12}, true},
      {{5, 3, 20}, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("maxsize " + std::to_string(r.setup.maxsize) + " maxlevel " +
                 std::to_string(r.setup.maxlevel) + " algotype " + std::to_string(r.setup.algotype));
    set_up(sizing_data(), r.setup);
    EXPECT_EQ(dulmet::level2heap, r.built ? 1 : 0);
    EXPECT_EQ(recorder().heap_reports, r.built ? 1 : 0);
    EXPECT_EQ(dulmet::pp != nullptr, r.built);
    deletelevel2heap();
  }
}

TEST(Level2HeapSetup, NoLayersOrNoPredictorsStillBuild) {
  HeapGone gone;
  struct Row {
    int maxsize;
    Data data;
    int count;
  };
  Data none = sizing_data();
  none.npred = 0;
  none.x.clear();
  none.predtype.clear();
  // maxsize 1 gives -2 layers, and the count takes the negative terms.
  const std::vector<Row> rows = {{3, sizing_data(), 6}, {1, sizing_data(), 6 - 16 - 18 - 8},
                                 {5, none, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE("maxsize " + std::to_string(r.maxsize) + " npred " + std::to_string(r.data.npred));
    set_up(r.data, {r.maxsize, 3, 4});
    EXPECT_EQ(dulmet::level2heap, 1);
    EXPECT_EQ(recorder().heap_status, 0);
    EXPECT_EQ(recorder().heap_count, r.count);
    for (int p = 1; p <= r.data.npred; ++p)
      for (int q = 1; q <= r.data.npred; ++q) EXPECT_EQ(cell(p, q).bestrisk, nullptr);
    deletelevel2heap();
  }
}

TEST(Level2HeapSetup, CellsBeyondMemoryOrSizeAreNotBuilt) {
  HeapGone gone;
  struct Row {
    std::string what;
    double largest;  // of both predictors
    int status;
  };
  // 20000^2 x 2 layers passes the element budget; a count beyond 64 bits
  // or bytes beyond the address space is an overflow.
  const std::vector<Row> rows = {{"beyond the element budget", 20000, 3 * dulmet::kHeapNoMemory},
                                 {"beyond 64 bits", 2147483647, 3 * dulmet::kHeapSizeOverflow}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Data d = sizing_data();
    d.xat(2, 1) = d.xat(2, 2) = r.largest;
    set_up(d, {5, 3, 4});
    const std::uint32_t m = u(r.largest) - 1, g = 2;
    EXPECT_EQ(recorder().heap_status, r.status);
    EXPECT_EQ(recorder().heap_count, static_cast<int>(6 + 4 * m * m * g + 2 * (m + 1) * (m + 1) * g));
    EXPECT_EQ(dulmet::level2heap, 0);
    for (int p = 1; p <= 2; ++p)
      for (int q = 1; q <= 2; ++q) EXPECT_EQ(cell(p, q).bestrisk, nullptr);
    deletelevel2heap();
    EXPECT_EQ(dulmet::pp, nullptr);
    EXPECT_EQ(dulmet::maxs, nullptr);
  }
}

TEST(Level2HeapSetup, AHeapBeyondMemoryLeavesThePlainSearch) {
  // One object far out makes cell (1, 1) too large; every value stays at
  // least 1, so a built heap would have answered recurring nodes.
  Data d = make_data(4, {16, 2, 0, 4, 3, 1, 2, 1});
  Options o;
  o.maxdepth = 4;
  o.maxsize = 6;
  o.algotype = 4;
  const Result fits = run(d, o);
  EXPECT_GT(fits.nr, 0);
  d.xat(3, 1) = 20000;
  recorder().reset();
  const Result r = run(d, o);
  EXPECT_EQ(r.status, 45);
  EXPECT_EQ(recorder().heap_status, 3 * dulmet::kHeapNoMemory);
  EXPECT_EQ(r.nr, 0);
  StateScope scope(d, o);
  EXPECT_EQ(r.risks, run_all_sizes(AllSizesRoutine::all, o.maxsize).risk);
}

// Every array of the heap, cell by cell.
std::vector<std::vector<double>> heap_contents() {
  std::vector<std::vector<double>> cells;
  for (int p = 1; p <= dulmet::npred; ++p)
    for (int q = p; q <= dulmet::npred; ++q) {
      const dulmet::Tppheap& c = cell(p, q);
      const long count = c.bestrisk ? static_cast<long>(c.ext1) * c.ext2 * c.ext3 : 0;
      cells.emplace_back(c.bestrisk, c.bestrisk + count);
    }
  return cells;
}

TEST(Level2HeapSetup, AnInterruptedSearchStoresNothingUnfinished) {
  // maxdepth 7: the polls reach level 3, below the level-2 nodes, so a
  // level-2 node can end its last split after an interruption below it.
  // The response is real, so that a missed split changes stored risks.
  const Data d = make_data(6, {16, 2, 0, 4, 3, 1, 0, 0});
  Options o;
  o.measurecode = 0;
  o.maxdepth = 7;
  o.maxsize = 7;
  StateScope scope(d, o);
  recorder().reset();
  const AllSizesRun plain = run_all_sizes(AllSizesRoutine::all, o.maxsize);
  const long polls = recorder().interrupt_polls;
  std::vector<std::vector<double>> complete;
  {
    HeapScope heap(d, o.maxsize);
    run_all_sizes(AllSizesRoutine::alltest, o.maxsize);
    complete = heap_contents();
  }
  ASSERT_GT(polls, 10);
  for (long k = 0; k < polls; ++k) {
    SCOPED_TRACE("interrupted from poll " + std::to_string(k));
    HeapScope heap(d, o.maxsize);
    recorder().reset();
    recorder().interrupt_after = k;
    run_all_sizes(AllSizesRoutine::alltest, o.maxsize);
    // What was stored is what the complete search stores there.
    const std::vector<std::vector<double>> stored = heap_contents();
    for (std::size_t c = 0; c < stored.size(); ++c)
      for (std::size_t e = 0; e < stored[c].size(); ++e) {
        if (stored[c][e] == -1.0) continue;
        ASSERT_EQ(stored[c][e], complete[c][e]) << "cell " << c << " element " << e;
      }
    recorder().reset();
    ASSERT_EQ(run_all_sizes(AllSizesRoutine::alltest, o.maxsize).risk, plain.risk);
  }
}
