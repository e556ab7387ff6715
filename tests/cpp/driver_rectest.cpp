// The driver seen through the recording hooks: the final report and the
// external heterogeneity.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "measures/measures.h"
#include "search/state.h"
#include "support/problem.h"
#include "support/raw_request.h"
#include "support/recording_hooks.h"

using namespace dulmet_test;

namespace {
// The four objects made here are the divisor 4 in the expected normmss below.
Data small(int measure) {
  DataRecipe layout;
  layout.nobs = 4;
  layout.measure = measure;
  return make_data(6, layout);
}

// Algotype 3 runs the set-up and the report but no search. The data recipe takes the measure
// without the callback bit, while the options keep the whole word: 131 makes data for measure 3.
RawRequest no_search(int measure, int maxdepth) {
  Options o;
  o.measurecode = measure;
  o.algotype = 3;
  o.maxdepth = maxdepth;
  return RawRequest(small(measure & 127), o);
}
}  // namespace

TEST(DriverReport, OncePerCallWithTheResetCounters) {
  recorder().reset();
  for (int call = 1; call <= 2; ++call) {
    // Values that only the set-up can turn into the reported zeros, since no search runs. The
    // recorder is not reset between the calls, so reports must equal the call number.
    dulmet::nn = dulmet::ns = dulmet::nst = dulmet::nr = dulmet::depth = 999;
    RawRequest r = no_search(1, 5);
    r.call();
    ASSERT_EQ(r.status, 45);
    EXPECT_EQ(recorder().reports, call);
    EXPECT_EQ(recorder().nn, 0);
    EXPECT_EQ(recorder().ns, 0);
    EXPECT_EQ(recorder().nst, 0);
    EXPECT_EQ(recorder().nr, 0);
    EXPECT_EQ(recorder().depth, 0);
    EXPECT_EQ(recorder().nnl, std::vector<int>(5, 0));  // one per level of the caller's depth
  }
}

TEST(DriverReport, RejectedRequestReportsNothing) {
  recorder().reset();
  RawRequest r = no_search(1, 0);
  r.call();
  EXPECT_EQ(r.status, 105);
  EXPECT_EQ(recorder().reports, 0);
  EXPECT_TRUE(recorder().polls.empty());
}

// With the callback bit the hook supplies every heterogeneity, the root's
// (and so the stopping thresholds) included, whatever the measure.
TEST(ExternalHeterogeneity, ReplacesEveryBuiltInMeasure) {
  recorder().reset();
  recorder().extern_heterogeneity = 6.0;
  // The codes are 128 plus measure 0, 3 and 5; -1 marks a threshold that must stay unwritten. With
  // 6.0 from the hook, normmss is 6 * 0.5 / 4 = 0.75 per object, while normrisk is 6 * 0.5 = 3,
  // undivided.
  struct Case {
    int code;
    double normmss, normrisk;
  } cases[] = {{128, 6.0 * 0.5 / 4, -1.0}, {131, -1.0, 6.0 * 0.5}, {133, 6.0 * 0.5 / 4, -1.0}};
  for (const Case& c : cases) {
    dulmet::normmss = dulmet::normrisk = -1.0;
    RawRequest r = no_search(c.code, 3);
    r.options.minh = 0.5;
    r.call();
    ASSERT_EQ(r.status, 45) << c.code;
    EXPECT_EQ(dulmet::normmss, c.normmss) << c.code;
    EXPECT_EQ(dulmet::normrisk, c.normrisk) << c.code;
  }
  for (int code : {128, 129, 131}) {
    Options o;
    o.measurecode = code;
    Data d = small(code & 127);
    StateScope scope(d, o);
    const std::vector<int> node = {4, 2};
    const int n = 2;
    EXPECT_EQ(getheterogeneity(&n, node.data()), 6.0) << code;
  }
  // The recorder is shared, so the fixed heterogeneity must not stay behind for a later test.
  recorder().reset();
}
