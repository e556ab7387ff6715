// The search driver: set-up of the search state, presets, dispatch status
// codes, tear-down, and the rejection of requests before anything is
// written.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "host/entry.h"
#include "measures/measures.h"
#include "search/driver.h"
#include "search/state.h"
#include "support/problem.h"
#include "support/raw_request.h"

using namespace dulmet_test;

namespace {
constexpr double kUnset = -31.5;  // a threshold value no request produces
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The measure shapes the data too: with 3 the recipe supplies the priors and losses that the
// expected risk needs, ndep segments of them.
Data classes(int nobs = 8, int K = 2, int ndep = 1, int measure = 1, std::uint32_t seed = 3) {
  DataRecipe layout;
  layout.nobs = nobs;
  layout.classes = K;
  layout.ndep = ndep;
  layout.measure = measure;
  return make_data(seed, layout);
}

// One direct call of computemaxtree with sentinel-filled outputs.
struct DriverCall {
  // The object owns a copy of the data, and call() reads the members only when it runs. Tests can
  // therefore change fields after construction, and between two calls.
  Data data;
  // The default algotype 3 sets up and tears down the state without searching, so status keeps its
  // sentinel unless a test picks another type or the request is rejected.
  int logunit = 2, measurecode = 1, maxsize = 0, maxdepth = 3, minnodesize = 1, algotype = 3,
      lookaheaddepth = 0, ntrees = 1, ntreevalues = 5, status = RawRequest::kStatusSentinel;
  double minh = 0.0, boundh = 1e300;
  std::vector<double> risks, treebuf;

  // Data for other measures may come without priors or losses. One dummy element gives data() an
  // address that can be passed on.
  explicit DriverCall(const Data& d) : data(d) {
    if (data.prior.empty()) data.prior.push_back(0.0);
    if (data.lossm.empty()) data.lossm.push_back(0.0);
  }
  // The outputs are sized and refilled from the current counts on every call, so nothing is
  // carried over from the call before. At least one element remains even for zero tree values,
  // where it shows whether the buffer was written. The product is formed as long to keep it from
  // overflowing int.
  void call() {
    risks.assign(std::max(ntrees, 1), RawRequest::kSentinel);
    treebuf.assign(std::max(static_cast<long>(ntrees) * ntreevalues, 1L), RawRequest::kSentinel);
    computemaxtree(&logunit, &data.nobs, &data.ndep, data.y.data(), &data.npred, data.x.data(),
                   data.predtype.data(), &measurecode, &maxsize, &maxdepth, &minnodesize, &minh,
                   &algotype, &boundh, &lookaheaddepth, data.prior.data(), data.lossm.data(),
                   risks.data(), &ntrees, treebuf.data(), &ntreevalues, &status);
  }
};

// Holds for an empty vector as well, so it means something only after call() has sized the
// outputs.
bool every(const std::vector<double>& v, double value) {
  return std::all_of(v.begin(), v.end(), [&](double x) { return x == value; });
}

// The list is kept by hand: a state array added to the driver has to be added here too, or the
// tear-down tests will not notice when it stays allocated.
bool state_arrays_released() {
  using namespace dulmet;
  return !mspace && !predtype && !ncatx && !yr && !yi && !maxyi && !prior && !lossm &&
         !classfreqy && !nnl && !path && !pp && !maxs;
}

// The driver writes only the threshold that belongs to the measure, and the globals survive from
// call to call. The marker tells a threshold set to 0 from one that was never written.
void set_thresholds_unset() { dulmet::normmss = dulmet::normrisk = kUnset; }
}  // namespace

// The low two bits choose the type: 30 is 16 + 8 + 4 + 2 and so still type 2, and 31 is type 3,
// which leaves the status alone. With a size limit, bit 8 selects the sorted search, with status
// 2, or 3 when bit 1 asks for a record; bit 4 changes neither.
TEST(Driver, DispatchStatusCodesAndPresets) {
  struct Case {
    int maxsize, algotype, status;
    bool searched;
  } cases[] = {
      {0, 2, 1, true},    // branch and bound: the plain depth search instead
      {0, 30, 1, true},   // every other bit ignored for type 2
      {3, 8, 2, false},   // size, sorted
      {3, 12, 2, false},
      {3, 9, 3, false},   // size, sorted, recording
      {3, 13, 3, false},
      {0, 3, RawRequest::kStatusSentinel, false},
      {0, 31, RawRequest::kStatusSentinel, false},
      {3, 3, RawRequest::kStatusSentinel, false},
      {3, 7, RawRequest::kStatusSentinel, false},
  };
  for (const Case& c : cases) {
    DriverCall call(classes());
    call.maxsize = c.maxsize;
    call.algotype = c.algotype;
    // Room for a full tree of depth 3: 7 slots of 5 values.
    call.ntreevalues = 35;
    call.call();
    EXPECT_EQ(call.status, c.status) << "maxsize " << c.maxsize << " algotype " << c.algotype;
    // This holds for type 2 as well, because that search records no tree and leaves the preset of
    // -1 in place.
    EXPECT_TRUE(every(call.treebuf, -1.0)) << "algotype " << c.algotype;
    // A search replaces the preset risk, so 0 can be expected only where none ran.
    if (!c.searched) {
      EXPECT_EQ(call.risks[0], 0.0) << "algotype " << c.algotype;
    }
  }
}

// The presets must cover the full lengths, here 3 risks and 3 * 12 = 36 tree values, although no
// search runs to use them.
TEST(Driver, PresetsEveryRiskAndTreeValue) {
  DriverCall call(classes());
  call.ntrees = 3;
  call.ntreevalues = 12;
  call.call();
  EXPECT_TRUE(every(call.risks, 0.0));
  EXPECT_TRUE(every(call.treebuf, -1.0));
  call.ntreevalues = 0;  // no tree values: the work buffer is not touched
  call.call();
  EXPECT_TRUE(every(call.treebuf, RawRequest::kSentinel));
  EXPECT_TRUE(every(call.risks, 0.0));
}

// In these rows maxlevel is the smaller of maxdepth and a nonzero maxsize, minus 1, and maxilevel
// is maxdepth - 4 but at least 0. Size 2 with depth 5 thus gives 1 and 1: the size limit lowers
// maxlevel from 4 but does not enter maxilevel.
TEST(Driver, LevelsFromTheLimits) {
  struct Case {
    int maxsize, maxdepth, maxlevel, maxilevel;
  } cases[] = {
      {0, 1, 0, 0}, {0, 4, 3, 0}, {0, 5, 4, 1}, {0, 6, 5, 2},
      {2, 5, 1, 1},  // fewer leaves than levels lowers the deepest level
      {5, 5, 4, 1}, {7, 3, 2, 0},
  };
  for (const Case& c : cases) {
    DriverCall call(classes());
    call.maxsize = c.maxsize;
    call.maxdepth = c.maxdepth;
    call.call();
    // The scalars of the state can still be read after the call; only the arrays are released.
    EXPECT_EQ(dulmet::maxlevel, c.maxlevel) << c.maxsize << "/" << c.maxdepth;
    EXPECT_EQ(dulmet::maxilevel, c.maxilevel) << c.maxsize << "/" << c.maxdepth;
  }
}

// The low seven bits are the measure and bit 128 is the callback: 131 gives 3 and 1, 255 gives 127
// and 1. Higher bits are dropped, so 257 is measure 1 without callback.
TEST(Driver, MeasureWordSplitsIntoMeasureAndCallback) {
  struct Case {
    int code, measure, callback;
  } cases[] = {{0, 0, 0}, {129, 1, 1}, {131, 3, 1}, {257, 1, 0}, {255, 127, 1}, {3, 3, 0}};
  for (const Case& c : cases) {
    // Data made for measure 3 suit every row, since codes 3 and 131 need the priors and losses.
    DriverCall call(classes(8, 2, 1, 3));
    call.measurecode = c.code;
    call.call();
    EXPECT_EQ(dulmet::measure, c.measure) << c.code;
    EXPECT_EQ(dulmet::callback, c.callback) << c.code;
    EXPECT_EQ(call.status, RawRequest::kStatusSentinel) << c.code;
  }
}

TEST(Driver, StoppingThresholdsFollowTheMeasure) {
  Data regression = classes(6);
  regression.y = {1, 2, 3, 4, 1, 2};
  // The responses sum to 13 and their squares to 35, so the root's sum of squares is 35 - 169 / 6,
  // about 6.83. It is written in this form because the thresholds are compared exactly, and
  // another order of operations could round differently.
  const double sse = (0.0 + 35.0) - (13.0 * 13.0) / 6;
  const double minh = 0.45;  // (sse * minh) / 6 and sse * (minh / 6) round apart
  // Guards the test itself: with a minh for which both orders round alike, the comparison could no
  // longer tell which one the driver uses.
  ASSERT_NE((sse * minh) / 6, sse * (minh / 6));
  Data risk = classes(8, 2, 1, 3);
  // Computed in a block of its own, so that this scope ends before the driver sets up and releases
  // the same global state.
  double root_risk = 0.0;
  {
    Options o;
    o.measurecode = 3;
    StateScope scope(risk, o);
    const std::vector<int> root = scope.root();
    const int n = risk.nobs;
    root_risk = getheterogeneity(&n, root.data());
  }
  // Each row names the threshold its measure writes and leaves the other at kUnset. Measure 1
  // writes neither, with or without the callback bit. The regression threshold is divided by the 6
  // objects, the risk threshold is not.
  struct Case {
    const Data* data;
    int code;
    double normmss, normrisk;
  } cases[] = {
      {&regression, 0, (sse * minh) / 6, kUnset},
      {&regression, 1, kUnset, kUnset},
      {&regression, 129, kUnset, kUnset},
      {&risk, 3, kUnset, root_risk * minh},
      {&risk, 131, kUnset, 0.0},      // the hook's heterogeneity
      {&regression, 5, 0.0, kUnset},  // no built-in measure
      {&regression, 128, 0.0, kUnset},
  };
  for (const Case& c : cases) {
    // Needed before every row, or a value left by the previous measure would hide a missing write
    // or look like a wrong one.
    set_thresholds_unset();
    DriverCall call(*c.data);
    call.measurecode = c.code;
    call.minh = minh;
    call.call();
    EXPECT_EQ(dulmet::normmss, c.normmss) << "code " << c.code;
    EXPECT_EQ(dulmet::normrisk, c.normrisk) << "code " << c.code;
  }
}

// Two response columns with three classes each: 6 priors and 18 losses,
// each column weighted and lost against its own segment.
TEST(Driver, ExpectedRiskReadsOneSegmentPerColumn) {
  Data d = classes(12, 3, 2, 3, 9);
  ASSERT_EQ(d.prior.size(), 6u);
  ASSERT_EQ(d.lossm.size(), 18u);
  // Anything read past the segments poisons the root risk.
  d.prior.insert(d.prior.end(), 4, kNaN);
  d.lossm.insert(d.lossm.end(), 4, kNaN);
  double expected = 0.0;
  // For each column, the expected loss of predicting class j is summed over the true classes c,
  // and the cheapest j counts. Column k starts at prior 3 * k and loss 9 * k: for k = 1, j = 2, c
  // = 2 these are prior[5] and lossm[17], the last valid elements. No class counts enter, because
  // the root holds every object.
  for (int k = 0; k < 2; ++k) {
    double best = std::numeric_limits<double>::infinity();
    for (int j = 0; j < 3; ++j) {
      double r = 0.0;
      for (int c = 0; c < 3; ++c) r += d.prior[3 * k + c] * d.lossm[9 * k + 3 * j + c];
      best = std::min(best, r);
    }
    expected += best;
  }
  DriverCall call(d);
  call.measurecode = 3;
  // With a factor of 1 the stored threshold is the root risk itself.
  call.minh = 1.0;
  call.call();
  EXPECT_EQ(dulmet::ntotclass, 6);
  EXPECT_EQ(dulmet::ntotlcells, 18);
  EXPECT_EQ(dulmet::maxmaxyi, 3);
  // A tolerance, since this sum need not be formed in the driver's order. It still fails on a NaN.
  EXPECT_NEAR(dulmet::normrisk, expected, 1e-12);
}

TEST(Driver, ClassRangeIsTheLargestCodeOfEveryColumn) {
  Data d = classes(4, 2, 2, 1);
  // Responses are stored column by column: the first four have maximum 2, the last four maximum 3.
  // Looking at the first column alone would give 2.
  d.y = {1, 2, 2, 1, 1, 3, 1, 1};  // the first column never reaches class 3
  DriverCall call(d);
  call.call();
  EXPECT_EQ(call.status, RawRequest::kStatusSentinel);
  EXPECT_EQ(dulmet::maxmaxyi, 3);
}

// The codes cover regression, both class measures, a code with no built-in measure and the
// callback, so the set-up takes different paths and the tear-down must undo every one of them.
TEST(Driver, TearDownReleasesEveryStateArray) {
  for (int code : {0, 1, 3, 5, 129}) {
    DriverCall call(classes(8, 2, 1, 3));
    call.measurecode = code;
    call.call();
    EXPECT_TRUE(state_arrays_released()) << "measure code " << code;
  }
  // A dispatch that ends without searching must still pass through the tear-down.
  DriverCall sorted_size(classes());
  sorted_size.maxsize = 3;
  sorted_size.algotype = 8;
  sorted_size.call();
  EXPECT_EQ(sorted_size.status, 2);
  EXPECT_TRUE(state_arrays_released());
}

TEST(Driver, RejectsBadShapesWithoutTouchingTheOutputs) {
  DriverCall call(classes());
  // Only the count changes; the vectors keep their eight objects.
  call.data.nobs = 0;
  // The set-up resets the counters, so a surviving 999 proves that the rejection came before it.
  dulmet::nn = 999;
  call.call();
  EXPECT_EQ(call.status, 101);
  EXPECT_TRUE(every(call.risks, RawRequest::kSentinel));
  EXPECT_TRUE(every(call.treebuf, RawRequest::kSentinel));
  EXPECT_EQ(dulmet::nn, 999) << "the set-up ran";
  EXPECT_TRUE(state_arrays_released());
}

// Every rejection has its own code, and a rejected request writes nothing
// but the status: no set-up (the counters keep their values), no search.
TEST(Entry, RejectionsLeaveEveryOutputUntouched) {
  using Change = std::function<void(RawRequest&)>;
  // Every row breaks one rule of an otherwise valid request. A record slot takes 5 values: depth 3
  // needs 7 slots, so 34 values are one short, and size 3 needs 5 slots, so 24 are. Depth is
  // limited by size too: size 32 with depth 40 still reaches level 31. Class code 46341 is too
  // large because its square, 2147488281, exceeds the 32-bit maximum of 2147483647.
  struct Case {
    const char* what;
    int status;
    Change change;
  } cases[] = {
      {"no objects", 101, [](RawRequest& r) { r.data.nobs = 0; }},
      {"negative objects", 101, [](RawRequest& r) { r.data.nobs = -3; }},
      {"no response column", 102, [](RawRequest& r) { r.data.ndep = 0; }},
      {"negative predictors", 103, [](RawRequest& r) { r.data.npred = -1; }},
      {"no trees", 104, [](RawRequest& r) { r.ntrees = 0; }},
      {"no depth", 105, [](RawRequest& r) { r.options.maxdepth = 0; }},
      {"negative size", 106, [](RawRequest& r) { r.options.maxsize = -1; }},
      {"recorded depth 32", 107, [](RawRequest& r) { r.options.algotype = 1; r.options.maxdepth = 32; }},
      {"size search 31 levels deep", 107, [](RawRequest& r) { r.options.maxsize = 32; r.options.maxdepth = 40; }},
      {"size search 31 levels deep, by depth", 107, [](RawRequest& r) { r.options.maxsize = 40; r.options.maxdepth = 32; }},
      {"depth record of 7 slots in 34 values", 108, [](RawRequest& r) { r.options.algotype = 1; r.ntreevalues = 34; r.nnodes = 6; }},
      {"size record of 5 slots in 24 values", 108,
       [](RawRequest& r) { r.options.algotype = 1; r.options.maxsize = 3; r.ntreevalues = 24; r.nnodes = 4; }},
      {"negative tree values", 108, [](RawRequest& r) { r.ntreevalues = -5; r.nnodes = 0; }},
      {"fewer rows than slots", 109, [](RawRequest& r) { r.ntreevalues = 35; r.nnodes = 6; }},
      {"single recorded tree, two asked", 110, [](RawRequest& r) { r.options.algotype = 1; r.ntreevalues = 35; r.nnodes = 7; r.ntrees = 2; }},
      {"recorded depths, too few trees", 110, [](RawRequest& r) { r.options.algotype = 5; r.ntreevalues = 35; r.nnodes = 7; r.ntrees = 2; }},
      {"recorded depths, too many trees", 110, [](RawRequest& r) { r.options.algotype = 5; r.ntreevalues = 35; r.nnodes = 7; r.ntrees = 4; }},
      {"recorded sizes, too few trees", 110,
       [](RawRequest& r) { r.options.algotype = 5; r.options.maxsize = 3; r.ntreevalues = 25; r.nnodes = 5; r.ntrees = 2; }},
      {"risk per depth, too few", 110, [](RawRequest& r) { r.options.algotype = 4; r.ntrees = 2; }},
      {"risk per size, too few", 110, [](RawRequest& r) { r.options.algotype = 4; r.options.maxsize = 3; r.ntrees = 2; }},
      {"class code 0", 111, [](RawRequest& r) { r.data.y[2] = 0; }},
      {"class code 0.7 truncates to 0", 111, [](RawRequest& r) { r.data.y[2] = 0.7; }},
      {"class code -1, expected risk", 111, [](RawRequest& r) { r.options.measurecode = 3; r.data.y[0] = -1; }},
      {"class code 0 with the callback bit", 111, [](RawRequest& r) { r.options.measurecode = 129; r.data.y[5] = 0; }},
      {"class 2 absent, expected risk", 112, [](RawRequest& r) { r.options.measurecode = 3; for (double& y : r.data.y) y = y == 2 ? 3 : y; }},
      {"predictor NaN", 113, [](RawRequest& r) { r.data.x[3] = kNaN; }},
      {"predictor infinite", 113, [](RawRequest& r) { r.data.x[9] = -HUGE_VAL; }},
      {"predictor 2^31", 113, [](RawRequest& r) { r.data.x[1] = 2147483648.0; }},
      {"predictor below -2^31", 113, [](RawRequest& r) { r.data.x[1] = -2147483649.0; }},
      {"class code NaN", 114, [](RawRequest& r) { r.data.y[1] = kNaN; }},
      {"class code infinite, expected risk", 114, [](RawRequest& r) { r.options.measurecode = 3; r.data.y[1] = HUGE_VAL; }},
      {"class code 2^31", 114, [](RawRequest& r) { r.data.y[1] = 2147483648.0; }},
      {"loss matrices beyond 32 bits", 115, [](RawRequest& r) { r.options.measurecode = 3; r.data.y[4] = 46341; }},
  };
  for (const Case& c : cases) {
    // A fresh request per row keeps the changes from adding up. The data carry priors and losses,
    // so the rows that switch to measure 3 fail for the reason they name.
    RawRequest r(classes(8, 2, 1, 3), Options{});
    c.change(r);
    // Must follow the change, since the outputs are sized from the counts that the row has just
    // altered.
    r.size_outputs();
    dulmet::nn = dulmet::depth = 999;
    r.call();
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_TRUE(r.outputs_untouched()) << c.what;
    EXPECT_EQ(dulmet::nn, 999) << c.what << ": the driver's set-up ran";
    EXPECT_EQ(dulmet::depth, 999) << c.what;
    EXPECT_TRUE(state_arrays_released()) << c.what;
  }
}

// The edges of the rules above are valid requests.
TEST(Entry, RequestsAtTheEdgesOfTheRulesRun) {
  using Change = std::function<void(RawRequest&)>;
  // The range rule applies after truncation: 2147483647.9 becomes 2147483647 and -2147483648.9
  // becomes -2147483648, which both fit in 32 bits, whereas 2147483648.0 is rejected above.
  struct Case {
    const char* what;
    Change change;
  } cases[] = {
      // No search: an enumerating search would visit all 2^32 split indices.
      {"predictors at the 32-bit ends",
       [](RawRequest& r) { r.options.algotype = 3; r.data.x[0] = 2147483647.9; r.data.x[1] = -2147483648.9; }},
      {"class code 1.9 truncates to 1", [](RawRequest& r) { r.data.y[0] = 1.9; }},
      {"regression takes any response", [](RawRequest& r) { r.options.measurecode = 0; r.data.y[0] = kNaN; r.data.y[1] = -4e12; }},
      {"no predictors", [](RawRequest& r) { r.data.npred = 0; }},
      {"no search needs no tree values", [](RawRequest& r) { r.options.algotype = 3; r.ntreevalues = 0; r.nnodes = 0; r.ntrees = 5; }},
      {"sorted size searches run nothing", [](RawRequest& r) { r.options.algotype = 9; r.options.maxsize = 40; r.options.maxdepth = 40; }},
      {"risk per depth, more trees than limits", [](RawRequest& r) { r.options.algotype = 4; r.ntrees = 5; }},
      {"depth record of exactly 7 slots", [](RawRequest& r) { r.options.algotype = 1; r.ntreevalues = 35; r.nnodes = 7; }},
  };
  for (const Case& c : cases) {
    RawRequest r(classes(8, 2, 1, 3), Options{});
    c.change(r);
    r.size_outputs();
    r.call();
    EXPECT_EQ(r.status, 45) << c.what;
    // These calls may write their outputs, so the check is only that nothing was written past the
    // ends.
    EXPECT_TRUE(r.guards_intact()) << c.what;
  }
}

// A name that is empty or all blanks leaves the driver's own status in place: the sentinel for
// type 3, or 2 for the sorted size search. A real name turns either into 45, but not the code of a
// rejected request.
TEST(Entry, OpttreeCompletesOnlyWithALogName) {
  struct Case {
    std::string name;
    int algotype, status;
  } cases[] = {
      {"default.log", 3, 45}, {"   ", 3, RawRequest::kStatusSentinel},
      {"default.log", 8, 45}, {"", 8, 2},
      {"default.log", -1, 101}, {" ", -1, 101},  // rejected: never turned into 45
  };
  for (const Case& c : cases) {
    RawRequest r(classes(), Options{});
    // An algotype of -1 in the table is only a marker: the request then uses type 3 with nobs set
    // to 0, which is rejected with 101.
    r.options.algotype = c.algotype < 0 ? 3 : c.algotype;
    // The size limit makes type 8 the sorted size search, which gives status 2.
    r.options.maxsize = 3;
    if (c.algotype < 0) r.data.nobs = 0;
    const Options& o = r.options;
    // The name travels with an explicit length, 0 for the empty one and 3 for the three blanks.
    const int length = static_cast<int>(c.name.size());
    opttree(c.name.data(), &length, &r.data.nobs, &r.data.ndep, r.data.y.data(), &r.data.npred,
            r.data.x.data(), r.data.predtype.data(), &o.measurecode, &o.maxsize, &o.maxdepth,
            &o.minnodesize, &o.minh, &o.algotype, &o.boundh, &o.lookaheaddepth, r.data.prior.data(),
            r.data.lossm.data(), &r.risk, r.risks.data(), &r.ntrees, r.trees.data(), &r.ntreevalues,
            &r.nnodes, &r.status);
    EXPECT_EQ(r.status, c.status) << "'" << c.name << "' algotype " << c.algotype;
  }
}

// A work buffer larger than any allocation ends the call with status 120;
// nothing is written and the process lives on.
TEST(Entry, MemoryThatCannotBeHadEndsTheCall) {
  // The work buffer holds ntrees * ntreevalues doubles of 8 bytes. INT_MAX squared is about 4.6e18
  // elements, whose bytes exceed 64 bits. With 700000000 it is about 1.5e18, above the 1.15e18
  // doubles a 64-bit vector allows. With 500000000 it is about 1.07e18, which passes both limits,
  // so the allocator itself has to refuse.
  struct Case {
    int ntrees, ntreevalues;
    bool needs_allocator;  // reaches the allocator, which sanitizers end the process on
  } cases[] = {
      {INT_MAX, INT_MAX, false},     // the byte count overflows
      {INT_MAX, 700000000, false},   // more elements than a vector can hold
      {INT_MAX, 500000000, true},    // more bytes than the address space
  };
  for (const Case& c : cases) {
#if defined(__SANITIZE_ADDRESS__)
    if (c.needs_allocator) continue;
#endif
    RawRequest r(classes(), Options{});
    // Without a search, the work buffer is what the request fails on.
    r.options.algotype = 3;
    // Declared, not allocated: a failed call must write nothing at all.
    r.ntrees = c.ntrees;
    r.ntreevalues = c.ntreevalues;
    // Keeps the five values per slot consistent, so that the request passes the shape rules and
    // gets as far as the allocation.
    r.nnodes = c.ntreevalues / 5;
    r.call();
    EXPECT_EQ(r.status, 120) << c.ntreevalues;
    EXPECT_TRUE(r.outputs_untouched()) << c.ntreevalues;
    // The failure must also leave no state array behind, or the next call would start from
    // leftovers.
    EXPECT_TRUE(state_arrays_released());
  }
}
