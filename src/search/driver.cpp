/*
 * Carries one request from set-up through search to risks, trees and a status. The searches read
 * the data through exported pointers and scalars, so run fills that state before it chooses, plans
 * and starts a search. The memory behind the pointers belongs to one DriverArrays, which
 * run_driver creates and which outlives the search. Failures leave run as exceptions; run_driver
 * turns them into a status and drops whatever state is left.
 */
#include "search/driver.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include "hooks/callbacks.h"
#include "hooks/timer.h"
#include "measures/measures.h"
#include "counter_free/counter_free.h"
#include "search/abort.h"
#include "search/algotype.h"
#include "search/class_codes.h"
#include "search/dispatch.h"
#include "search/failure.h"
#include "search/request_check.h"
#include "search/routing.h"
#include "search/search_calls.h"
#include "search/state.h"
#include "search/status_codes.h"

namespace dulmet {
namespace {

// Returns the pointer that the search state exports, so v must live, unresized, as long as that
// pointer is used. Elements start at zero, which create_predictors relies on for ncatx.
template <class T>
T* allocate(std::vector<T>& v, std::int64_t count, const char* name) {
  // Tested before the byte count is formed, so elements * sizeof(T) below cannot wrap. With a
  // 64-bit size_t and doubles, the largest count that passes is 2^61 - 1.
  if (count < 0 || static_cast<std::uint64_t>(count) >
                       std::numeric_limits<std::size_t>::max() / sizeof(T))
    throw SizeOverflowError{name};
  // One element at least, so that an allocated array is never null.
  const std::size_t elements = std::max<std::size_t>(static_cast<std::size_t>(count), 1);
  try {
    v.assign(elements, T{});
  } catch (const std::bad_alloc&) {
    throw AllocationError(elements * sizeof(T), name);
  }
  return v.data();
}

// Memory from calloc has to go back through free; the default deleter of an int[] pointer would
// use delete[].
struct FreeStorage {
  void operator()(int* p) const { std::free(p); }
};
using ZeroedInts = std::unique_ptr<int[], FreeStorage>;

// nnl and path are sized by the caller's maxdepth, which may be far beyond
// any level the data allow; calloc'ed pages cost nothing until a search
// touches them.
int* allocate_zeroed(ZeroedInts& storage, std::int64_t count, const char* name) {
  if (count < 0 || static_cast<std::uint64_t>(count) >
                       std::numeric_limits<std::size_t>::max() / sizeof(int))
    throw SizeOverflowError{name};
  const std::size_t elements = std::max<std::size_t>(static_cast<std::size_t>(count), 1);
  storage.reset(static_cast<int*>(std::calloc(elements, sizeof(int))));
  if (!storage) throw AllocationError(elements * sizeof(int), name);
  return storage.get();
}

// A null pointer here is reported and noted as an internal failure, which run picks up after
// tear-down and answers with kFailInternal.
bool release_check(const void* exported, const char* name) {
  if (exported) return true;
  report_unallocated_release(name);
  note_failure(Failure::internal);
  return false;
}

template <class T>
void release(T*& exported, std::vector<T>& storage, const char* name) {
  if (!release_check(exported, name)) return;
  exported = nullptr;
  std::vector<T>().swap(storage);
}

void release(int*& exported, ZeroedInts& storage, const char* name) {
  if (!release_check(exported, name)) return;
  exported = nullptr;
  storage.reset();
}

// Storage behind the exported arrays of the search state, for one call.
struct DriverArrays {
  std::vector<int> root, nodecounts, mspace, predtype, ncatx, yi, maxyi, classfreqy;
  ZeroedInts nnl, path;
  std::vector<double> yr, prior, lossm;
  std::vector<int> classcount, nodefreq;
  std::vector<double> riskscratch;
};

// Thrown by run once it has torn down its state; run_driver copies the status to the caller and
// returns false.
struct CallFailed {
  int status;
};

void set_scalars(const Request& r) {
  dulmet::npred = r.npred;
  dulmet::ndep = r.ndep;
  dulmet::nobs = r.nobs;
  goutunit = r.logunit;
  depth = 0;
  ns = 0;
  dulmet::minh = r.minh;
  // Bits 0 to 6 of the measure code give the measure and bit 7 gives callback: 129 means callback
  // 1 and measure 1.
  callback = (r.measurecode >> 7) & 1;
  measure = r.measurecode & 127;
  dulmet::minnodesize = r.minnodesize;
  nn = 0;
  dulmet::boundh = r.boundh;
  // Levels count from 0: a maxdepth of 6 gives maxlevel 5 and maxilevel 2, so levels 0 to 2 poll.
  // With a maxdepth of 4 or less maxilevel is 0 and only the root polls.
  maxlevel = r.maxdepth - 1;
  maxilevel = std::max(r.maxdepth - 4, 0);
  dulmet::lookaheaddepth = r.lookaheaddepth;
}

void create_counters(const Request& r, DriverArrays& d) {
  nnl = allocate_zeroed(d.nnl, r.maxdepth, "nnl");
  nst = 0;
  nr = 0;
  npathrows = r.maxdepth;
  path = allocate_zeroed(d.path, 2 * static_cast<std::int64_t>(r.maxdepth), "path");
}

// Trees are filled with -1, the value LimitRecords::clear writes into empty slots, so a slot that
// no search writes reads as empty.
void preset_outputs(const Request& r, const DriverOutputs& out) {
  if (r.ntreevalues > 0 && r.ntrees > 0)
    std::fill(out.treebuf, out.treebuf + static_cast<std::int64_t>(r.ntrees) * r.ntreevalues,
              -1.0);
  if (r.ntrees > 0) std::fill(out.risks, out.risks + r.ntrees, 0.0);
}

void create_predictors(const Request& r, DriverArrays& d) {
  const std::int64_t cells = static_cast<std::int64_t>(r.nobs) * r.npred;
  mspace = allocate(d.mspace, cells, "mspace");
  for (std::int64_t t = 0; t < cells; ++t) mspace[t] = static_cast<int>(r.x[t]);
  dulmet::predtype = allocate(d.predtype, r.npred, "predtype");
  std::copy(r.predtype, r.predtype + r.npred, dulmet::predtype);
  ncatx = allocate(d.ncatx, r.npred, "ncatx");
  for (int p = 0; p < r.npred; ++p) {
    // Only type 1 predictors get a category count, and it is the largest code, not the number of
    // codes that occur: a column 1, 4, 4 gives 4. The other entries stay 0.
    if (r.predtype[p] != 1) continue;
    const double* column = r.x + static_cast<std::int64_t>(p) * r.nobs;
    double largest = column[0];
    for (int o = 1; o < r.nobs; ++o) largest = std::max(largest, column[o]);
    ncatx[p] = static_cast<int>(largest);
  }
}

// Class counts and risk scratch of the measures, sized once per call; the
// node frequencies and p, r serve the expected risk only.
void create_measure_scratch(DriverArrays& d) {
  measure_scratch.classcount =
      allocate(d.classcount, static_cast<std::int64_t>(maxmaxyi) + 1, "class counts");
  if (measure != 3) return;
  measure_scratch.nodefreq = allocate(d.nodefreq, ntotclass, "node class counts");
  // p and r share one buffer: with 3 classes p has cells 0..2 and r has cells 3..5.
  measure_scratch.p = allocate(d.riskscratch, 2 * static_cast<std::int64_t>(maxmaxyi), "risk scratch");
  measure_scratch.r = measure_scratch.p + maxmaxyi;
}

void create_classes(const Request& r, DriverArrays& d) {
  const std::int64_t cells = static_cast<std::int64_t>(r.nobs) * r.ndep;
  yi = allocate(d.yi, cells, "yi");
  int K = std::numeric_limits<int>::min();
  for (std::int64_t t = 0; t < cells; ++t) {
    yi[t] = static_cast<int>(r.y[t]);
    K = std::max(K, yi[t]);
  }
  // Renumbering comes before maxmaxyi is set, so the scratch is sized by the smaller K. Measure 3
  // keeps the caller's codes, because the lengths of its prior and loss arrays follow from K.
  if (measure == 1) K = compact_class_codes(yi, cells, K);
  maxyi = allocate(d.maxyi, r.ndep, "maxyi");
  std::fill(maxyi, maxyi + r.ndep, K);
  maxmaxyi = K;
}

void create_response(const Request& r, DriverArrays& d, const int* rootlist) {
  const int n = r.nobs;
  if (measure == 0) {
    yr = allocate(d.yr, static_cast<std::int64_t>(r.nobs) * r.ndep, "yr");
    std::copy(r.y, r.y + static_cast<std::int64_t>(r.nobs) * r.ndep, yr);
    // Root heterogeneity times minh, per object: 200 at the root, minh 0.01 and 50 objects give
    // 0.04.
    normmss = getheterogeneity(&n, rootlist) * dulmet::minh / r.nobs;
  } else if (measure == 1 || measure == 3) {
    create_classes(r, d);
    if (measure == 3) {
      // With 2 responses and K = 3 this gives 2 * 3 = 6 class cells and 2 * 9 = 18 loss cells.
      // Both counts must be known before the allocations below.
      ntotclass = 0;
      ntotlcells = 0;
      for (int k = 0; k < r.ndep; ++k) {
        ntotclass += maxyi[k];
        ntotlcells += maxyi[k] * maxyi[k];
      }
    }
    create_measure_scratch(d);
    if (measure == 3) {
      dulmet::prior = allocate(d.prior, ntotclass, "prior");
      lossm = allocate(d.lossm, ntotlcells, "lossm");
      classfreqy = allocate(d.classfreqy, ntotclass, "classfreqy");
      std::copy(r.prior, r.prior + ntotclass, dulmet::prior);
      std::copy(r.lossm, r.lossm + ntotlcells, lossm);
      getclassfreq(&n, rootlist, classfreqy);
      normrisk = getheterogeneity(&n, rootlist) * dulmet::minh;
    }
  } else {
    normmss = getheterogeneity(&n, rootlist) * dulmet::minh / r.nobs;
  }
}

// The search of `kind` through its exported routine, which runs the
// counter-mode engines or the literal recursion.
void run_search(SearchKind kind, const SearchOutputs& o) {
  const int level = 0, position = 0;
  const int* L = &level;
  switch (kind) {
    case SearchKind::none: break;
    case SearchKind::depth_plain: optmaxdepthtree(L, &o.n, o.rootlist, o.risks); break;
    case SearchKind::depth_tree:
      optmaxdepthtreet(L, &o.n, o.rootlist, o.risks, o.treebuf, &position);
      break;
    case SearchKind::depth_sorted: optmaxdepthtreesortp(L, &o.n, o.rootlist, o.risks); break;
    case SearchKind::depth_tree_sorted:
      optmaxdepthtreetsortp(L, &o.n, o.rootlist, o.risks, o.treebuf, &position);
      break;
    case SearchKind::depth_all: optmaxdepthtreeall(L, &o.n, o.rootlist, o.risks); break;
    case SearchKind::depth_tree_all:
      optmaxdepthtreetall(L, &o.n, o.rootlist, o.risks, o.treebuf, &position);
      break;
    case SearchKind::size_plain: optmaxsizetree(L, &o.n, o.rootlist, &o.maxsize, o.risks); break;
    case SearchKind::size_tree:
      optmaxsizetreet(L, &o.n, o.rootlist, &o.maxsize, o.risks, o.treebuf, o.nodecounts);
      break;
    case SearchKind::size_bb: optmaxsizetreebb(L, &o.n, o.rootlist, &o.maxsize, o.risks); break;
    case SearchKind::size_all: optmaxsizetreeall(L, &o.n, o.rootlist, &o.maxsize, o.risks); break;
    case SearchKind::size_all_heap:
      optmaxsizetreealltest(L, &o.n, o.rootlist, &o.maxsize, o.risks);
      break;
    case SearchKind::size_tree_all:
      optmaxsizetreetall(L, &o.n, o.rootlist, &o.maxsize, o.risks, o.treebuf, o.nodecounts);
      break;
  }
}

// Meant for calls whose set-up finished: the branches on the measure mirror those of
// create_response, and an array missing here counts as an internal failure. A set-up that broke
// off goes through discard_partial instead.
void tear_down(DriverArrays& d, int measure_in_use) {
  release(mspace, d.mspace, "mspace");
  release(dulmet::predtype, d.predtype, "predtype");
  release(ncatx, d.ncatx, "ncatx");
  deletelevel2heap();
  release(path, d.path, "path");
  release(nnl, d.nnl, "nnl");
  if (measure_in_use == 0) release(yr, d.yr, "yr");
  if (measure_in_use == 1 || measure_in_use == 3) {
    release(yi, d.yi, "yi");
    release(maxyi, d.maxyi, "maxyi");
  }
  if (measure_in_use == 3) {
    release(dulmet::prior, d.prior, "prior");
    release(lossm, d.lossm, "lossm");
    release(classfreqy, d.classfreqy, "classfreqy");
  }
  measure_scratch = MeasureScratch{};
}

// Whatever a failed set-up left allocated goes, without complaint.
void discard_partial(DriverArrays& d) {
  deletelevel2heap();
  // The pointers are emptied before d is replaced, so none is left pointing at freed memory.
  for (int** p : {&mspace, &dulmet::predtype, &ncatx, &path, &nnl, &yi, &maxyi, &classfreqy})
    *p = nullptr;
  for (double** p : {&yr, &dulmet::prior, &lossm}) *p = nullptr;
  measure_scratch = MeasureScratch{};
  d = DriverArrays{};
}

// The order of the steps matters: set_scalars sets the measure that decides what create_response
// allocates, and the root list must be filled before create_response measures the root node.
void run(const Request& r, const DriverOutputs& out, DriverArrays& d) {
  int* rootlist = allocate(d.root, r.nobs, "root list");
  int* nodecounts = allocate(d.nodecounts, r.ntrees, "nodecounts");
  set_scalars(r);
  create_counters(r, d);
  // Only depth searches divide their root, so a chunked request never
  // runs the size search the heap serves: it is not built. Nor for the
  // fewest leaves, which only counter-free engines without it serve.
  const bool no_heap = asks_root_chunks(r.algotype) ||
                       ((r.algotype & kCounterFreeBit) && (r.algotype & kFewestLeavesBit));
  const int heap_maxsize = no_heap ? 0 : r.maxsize;
  setuplevel2heap(&r.logunit, r.x, &r.nobs, &r.npred, &heap_maxsize, &r.algotype);
  setupcallbacks(&r.nobs);
  for (int o = 0; o < r.nobs; ++o) rootlist[o] = o + 1;
  create_predictors(r, d);
  create_response(r, d, rootlist);

  const Dispatch chosen = choose_search(r.maxsize, r.algotype, level2heap);
  // A tree with S leaves has at most S levels, so a leaf budget below maxdepth tightens the limit:
  // maxsize 4 with maxdepth 10 lowers maxlevel from 9 to 3.
  if (r.maxsize != 0 && r.maxsize < r.maxdepth) maxlevel = r.maxsize - 1;
  const Plan plan = plan_search(chosen.kind, r.algotype, route_facts(chosen.kind, r.algotype));
  // Chunks of a search run whole would each cost the whole search: the
  // caller learns it before any output is written.
  if (plan.refused) {
    tear_down(d, measure);
    closecallbacks(&r.nobs);
    throw CallFailed{kRejectUndividedChunks};
  }
  if (plan.refuses_fewest_leaves) {
    tear_down(d, measure);
    closecallbacks(&r.nobs);
    throw CallFailed{kRejectFewestLeaves};
  }
  preset_outputs(r, out);
  double timer = 0.0;
  settimer(&timer);
  // Written even when a search follows, as for branch and bound in depth mode.
  if (chosen.status != 0) *out.status = chosen.status;
  const SearchOutputs search{r.nobs, rootlist, r.maxsize, out.risks, out.treebuf, nodecounts};
  // A false return means that no counter-free engine answered the request, so the ordinary routine
  // runs.
  if (!run_counter_free(plan, chosen.kind, search)) run_search(chosen.kind, search);
  // Comes before the counters are reported, so the report shows the presets whichever search ran.
  if (r.algotype & kCounterFreeBit) restore_counter_presets(r.maxdepth);
  gettimer(&timer);
  // Taken before tear-down, so that a failure of the search stays apart from one noted by
  // release_check.
  const Failure searched = take_failure();

  // Has to come before tear_down, which releases nnl.
  outputalgorithmdetailsx(&r.logunit, out.risks, &r.ntrees, &depth, &ns, &nn, nnl, &nst, &nr);
  tear_down(d, measure);
  closecallbacks(&r.nobs);
  // A stopped search leaves no result: its outputs go back to the presets.
  if (searched == Failure::aborted) {
    preset_outputs(r, out);
    throw CallFailed{kStopAborted};
  }
  // The search has reported its own failure on the error stream.
  if (searched == Failure::memory) throw CallFailed{kFailMemory};
  // The second query catches what was noted after the search, such as a missing array found by
  // tear_down.
  if (searched == Failure::internal || take_failure() != Failure::none)
    throw CallFailed{kFailInternal};
}
}  // namespace

// Turns an exception from run into a status and a false return. True means that run reached its
// end, even when the dispatch supplied a status of its own.
bool run_driver(const Request& r, const DriverOutputs& out) {
  DriverArrays arrays;
  bool ok = true;
  take_failure();
  reset_abort();
  try {
    run(r, out, arrays);
  } catch (const CallFailed& e) {
    *out.status = e.status;
    ok = false;
  } catch (const SearchAborted&) {
    *out.status = kStopAborted;
    ok = false;
  } catch (...) {
    *out.status = failure_status(report_exception("search driver"));
    ok = false;
  }
  if (!ok) discard_partial(arrays);
  take_failure();
  return ok;
}
}  // namespace dulmet

// Entry point with C linkage that takes every argument by pointer. The first callable builds the
// Request, and the second passes it to run_driver with the output arrays.
extern "C" void computemaxtree(const int* logunit, const int* nobs, const int* ndep,
                               const double* y, const int* npred, const double* x,
                               const int* predtype, const int* measurecode, const int* maxsize,
                               const int* maxdepth, const int* minnodesize, const double* minh,
                               const int* algotype, const double* boundh,
                               const int* lookaheaddepth, const double* prior,
                               const double* lossm, double* risks, const int* ntrees,
                               double* treebuf, const int* ntreevalues, int* status) {
  dulmet::serve_checked(
      "computemaxtree", status,
      [&] {
        dulmet::Request r = dulmet::request_of(nobs, ndep, y, npred, x, predtype, measurecode,
                                               maxsize, maxdepth, minnodesize, minh, algotype,
                                               boundh, lookaheaddepth, prior, lossm, ntrees,
                                               ntreevalues);
        r.logunit = *logunit;
        return r;
      },
      [&](const dulmet::Request& r) { dulmet::run_driver(r, {risks, treebuf, status}); });
}
