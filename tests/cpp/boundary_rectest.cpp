// Failures at the C boundaries: an exception thrown by a hook inside the
// entry driver, the search driver or a search ends the call with a status
// and a message on the error stream, releases the search state, and the next
// request runs as if nothing had happened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/entry.h"
#include "search/state.h"
#include "support/problem.h"
#include "support/raw_request.h"
#include "support/recording_hooks.h"

using namespace dulmet_test;

namespace {
// Builds the same request on every call, from the fixed seed 11, so the outputs of separate runs
// can be compared for exact equality.
RawRequest depth_search() {
  DataRecipe layout;
  layout.nobs = 12;
  Options o;
  o.algotype = 1;  // depth search recording the tree, which polls at the root
  o.maxdepth = 3;
  // Five values for each slot; seven slots are the nodes of a full binary tree of three levels, 1
  // + 2 + 4.
  o.ntreevalues = 35;  // seven slots
  return RawRequest(make_data(11, layout), o);
}

// Sends the request through opttree, with the name passed as characters plus a length. Results
// land in the request's own fields, so the checks afterwards are the same for either entry.
void call_opttree(RawRequest& r) {
  const std::string name = "default.log";
  const int length = static_cast<int>(name.size());
  const Options& o = r.options;
  opttree(name.data(), &length, &r.data.nobs, &r.data.ndep, r.data.y.data(), &r.data.npred,
          r.data.x.data(), r.data.predtype.data(), &o.measurecode, &o.maxsize, &o.maxdepth,
          &o.minnodesize, &o.minh, &o.algotype, &o.boundh, &o.lookaheaddepth, r.data.prior.data(),
          r.data.lossm.data(), &r.risk, r.risks.data(), &r.ntrees, r.trees.data(), &r.ntreevalues,
          &r.nnodes, &r.status);
}

// True only when every listed global of the search state tests as null; one left set would mean a
// failed call kept part of its state.
bool state_arrays_released() {
  using namespace dulmet;
  return !mspace && !predtype && !ncatx && !yr && !yi && !maxyi && !prior && !lossm &&
         !classfreqy && !nnl && !path && !pp && !maxs;
}
}  // namespace

TEST(CBoundary, AThrowingHookEndsTheCallWithAReportedStatus) {
  // The exception type decides the status, 120 for bad_alloc and 121 for logic_error. The "at:"
  // line names the innermost boundary: isinterrupted reports "search" even through opttree, while
  // echoinput reports whichever entry was called.
  struct Case {
    const char* hook;
    bool bad_alloc, through_opttree;
    int status;
    const char* message;
  } cases[] = {
      {"echoinput", false, false, 121, "Internal error: broken in echoinput\n  at: mainfunction\n"},
      {"echoinput", true, true, 120, "Error allocating 0 bytes\n  at: opttree\n"},
      {"setupcallbacks", false, false, 121,
       "Internal error: broken in setupcallbacks\n  at: search driver\n"},
      {"setupcallbacks", true, false, 120, "Error allocating 0 bytes\n  at: search driver\n"},
      {"isinterrupted", false, false, 121, "Internal error: broken in isinterrupted\n  at: search\n"},
      {"isinterrupted", true, true, 120, "Error allocating 0 bytes\n  at: search\n"},
  };
  // Baseline without a throwing hook, against which each request that follows a failure is
  // compared.
  RawRequest clean = depth_search();
  recorder().reset();
  clean.call();
  ASSERT_EQ(clean.status, 45);

  for (const Case& c : cases) {
    const std::string what = std::string(c.hook) + (c.bad_alloc ? " bad_alloc" : " logic_error");
    recorder().reset();
    recorder().throwing_hook = c.hook;
    recorder().throw_bad_alloc = c.bad_alloc;
    RawRequest r = depth_search();
    testing::internal::CaptureStderr();
    if (c.through_opttree) call_opttree(r); else r.call();
    const std::string stream = testing::internal::GetCapturedStderr();
    // The hook's name is cleared once it throws, so a name still set means the row tested nothing.
    EXPECT_EQ(recorder().throwing_hook, nullptr) << what << ": the hook was never called";
    EXPECT_EQ(r.status, c.status) << what;
    EXPECT_NE(stream.find(c.message), std::string::npos) << what << ": " << stream;
    EXPECT_TRUE(r.guards_intact()) << what;
    EXPECT_TRUE(state_arrays_released()) << what;

    // Clears the planted throw, so that only state left by the failed call could alter the next
    // result.
    recorder().reset();
    RawRequest next = depth_search();
    next.call();
    EXPECT_EQ(next.status, 45) << "after " << what;
    EXPECT_EQ(next.risks, clean.risks) << "after " << what;
    EXPECT_EQ(next.trees, clean.trees) << "after " << what;
  }
}
