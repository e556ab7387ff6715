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
#include "pruned/counter_free.h"
#include "pruned/size_search.h"
#include "search/abort.h"
#include "search/class_codes.h"
#include "search/dispatch.h"
#include "search/failure.h"
#include "search/request_check.h"
#include "search/search_calls.h"
#include "search/state.h"
#include "search/status_codes.h"

namespace dulmet {
namespace {

template <class T>
T* allocate(std::vector<T>& v, std::int64_t count, const char* name) {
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

struct CallFailed {
  int status;
};

struct Args {
  int logunit, nobs, ndep;
  const double* y;
  int npred;
  const double* x;
  const int* predtype;
  int measurecode, maxsize, maxdepth, minnodesize;
  double minh;
  int algotype;
  double boundh;
  int lookaheaddepth;
  const double* prior;
  const double* lossm;
  double* risks;
  int ntrees;
  double* treebuf;
  int ntreevalues;
  int* status;
};

void set_scalars(const Args& a) {
  dulmet::npred = a.npred;
  dulmet::ndep = a.ndep;
  dulmet::nobs = a.nobs;
  goutunit = a.logunit;
  depth = 0;
  ns = 0;
  dulmet::minh = a.minh;
  callback = (a.measurecode >> 7) & 1;
  measure = a.measurecode & 127;
  dulmet::minnodesize = a.minnodesize;
  nn = 0;
  dulmet::boundh = a.boundh;
  maxlevel = a.maxdepth - 1;
  maxilevel = std::max(a.maxdepth - 4, 0);
  dulmet::lookaheaddepth = a.lookaheaddepth;
}

void create_counters(const Args& a, DriverArrays& d) {
  nnl = allocate_zeroed(d.nnl, a.maxdepth, "nnl");
  nst = 0;
  nr = 0;
  npathrows = a.maxdepth;
  path = allocate_zeroed(d.path, 2 * static_cast<std::int64_t>(a.maxdepth), "path");
}

void preset_outputs(const Args& a) {
  if (a.ntreevalues > 0 && a.ntrees > 0)
    std::fill(a.treebuf, a.treebuf + static_cast<std::int64_t>(a.ntrees) * a.ntreevalues, -1.0);
  if (a.ntrees > 0) std::fill(a.risks, a.risks + a.ntrees, 0.0);
}

void create_predictors(const Args& a, DriverArrays& d) {
  const std::int64_t cells = static_cast<std::int64_t>(a.nobs) * a.npred;
  mspace = allocate(d.mspace, cells, "mspace");
  for (std::int64_t t = 0; t < cells; ++t) mspace[t] = static_cast<int>(a.x[t]);
  dulmet::predtype = allocate(d.predtype, a.npred, "predtype");
  std::copy(a.predtype, a.predtype + a.npred, dulmet::predtype);
  ncatx = allocate(d.ncatx, a.npred, "ncatx");
  for (int p = 0; p < a.npred; ++p) {
    if (a.predtype[p] != 1) continue;
    const double* column = a.x + static_cast<std::int64_t>(p) * a.nobs;
    double largest = column[0];
    for (int o = 1; o < a.nobs; ++o) largest = std::max(largest, column[o]);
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
  measure_scratch.p = allocate(d.riskscratch, 2 * static_cast<std::int64_t>(maxmaxyi), "risk scratch");
  measure_scratch.r = measure_scratch.p + maxmaxyi;
}

void create_classes(const Args& a, DriverArrays& d) {
  const std::int64_t cells = static_cast<std::int64_t>(a.nobs) * a.ndep;
  yi = allocate(d.yi, cells, "yi");
  int K = std::numeric_limits<int>::min();
  for (std::int64_t t = 0; t < cells; ++t) {
    yi[t] = static_cast<int>(a.y[t]);
    K = std::max(K, yi[t]);
  }
  if (measure == 1) K = compact_class_codes(yi, cells, K);
  maxyi = allocate(d.maxyi, a.ndep, "maxyi");
  std::fill(maxyi, maxyi + a.ndep, K);
  maxmaxyi = K;
}

void create_response(const Args& a, DriverArrays& d, const int* rootlist) {
  const int n = a.nobs;
  if (measure == 0) {
    yr = allocate(d.yr, static_cast<std::int64_t>(a.nobs) * a.ndep, "yr");
    std::copy(a.y, a.y + static_cast<std::int64_t>(a.nobs) * a.ndep, yr);
    normmss = getheterogeneity(&n, rootlist) * dulmet::minh / a.nobs;
  } else if (measure == 1 || measure == 3) {
    create_classes(a, d);
    if (measure == 3) {
      ntotclass = 0;
      ntotlcells = 0;
      for (int k = 0; k < a.ndep; ++k) {
        ntotclass += maxyi[k];
        ntotlcells += maxyi[k] * maxyi[k];
      }
    }
    create_measure_scratch(d);
    if (measure == 3) {
      dulmet::prior = allocate(d.prior, ntotclass, "prior");
      lossm = allocate(d.lossm, ntotlcells, "lossm");
      classfreqy = allocate(d.classfreqy, ntotclass, "classfreqy");
      std::copy(a.prior, a.prior + ntotclass, dulmet::prior);
      std::copy(a.lossm, a.lossm + ntotlcells, lossm);
      getclassfreq(&n, rootlist, classfreqy);
      normrisk = getheterogeneity(&n, rootlist) * dulmet::minh;
    }
  } else {
    normmss = getheterogeneity(&n, rootlist) * dulmet::minh / a.nobs;
  }
}

void run_search(const Args& a, SearchKind kind, const int* rootlist, int* nodecounts) {
  const int level = 0, position = 0, n = a.nobs;
  const int* L = &level;
  switch (kind) {
    case SearchKind::none: break;
    case SearchKind::depth_plain: optmaxdepthtree(L, &n, rootlist, a.risks); break;
    case SearchKind::depth_tree: optmaxdepthtreet(L, &n, rootlist, a.risks, a.treebuf, &position); break;
    case SearchKind::depth_sorted: optmaxdepthtreesortp(L, &n, rootlist, a.risks); break;
    case SearchKind::depth_tree_sorted:
      optmaxdepthtreetsortp(L, &n, rootlist, a.risks, a.treebuf, &position);
      break;
    case SearchKind::depth_all: optmaxdepthtreeall(L, &n, rootlist, a.risks); break;
    case SearchKind::depth_tree_all:
      optmaxdepthtreetall(L, &n, rootlist, a.risks, a.treebuf, &position);
      break;
    case SearchKind::size_plain:
      if ((a.algotype & 64) && pruned::size_risk(n, rootlist, a.maxsize, a.risks)) break;
      optmaxsizetree(L, &n, rootlist, &a.maxsize, a.risks);
      break;
    case SearchKind::size_tree:
      if ((a.algotype & 64) && pruned::size_tree(n, rootlist, a.maxsize, a.risks, a.treebuf, nodecounts)) break;
      optmaxsizetreet(L, &n, rootlist, &a.maxsize, a.risks, a.treebuf, nodecounts);
      break;
    case SearchKind::size_bb: optmaxsizetreebb(L, &n, rootlist, &a.maxsize, a.risks); break;
    case SearchKind::size_all:
      if ((a.algotype & 64) && pruned::size_risks_all(n, rootlist, a.maxsize, a.risks)) break;
      optmaxsizetreeall(L, &n, rootlist, &a.maxsize, a.risks);
      break;
    case SearchKind::size_all_heap:
      if ((a.algotype & 64) && pruned::size_risks_all(n, rootlist, a.maxsize, a.risks)) break;
      optmaxsizetreealltest(L, &n, rootlist, &a.maxsize, a.risks);
      break;
    case SearchKind::size_tree_all:
      if ((a.algotype & 64) && pruned::size_tree_all(n, rootlist, a.maxsize, a.risks, a.treebuf, nodecounts)) break;
      optmaxsizetreetall(L, &n, rootlist, &a.maxsize, a.risks, a.treebuf, nodecounts);
      break;
  }
}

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
  for (int** p : {&mspace, &dulmet::predtype, &ncatx, &path, &nnl, &yi, &maxyi, &classfreqy})
    *p = nullptr;
  for (double** p : {&yr, &dulmet::prior, &lossm}) *p = nullptr;
  measure_scratch = MeasureScratch{};
  d = DriverArrays{};
}

void run(const Args& a, DriverArrays& d) {
  int* rootlist = allocate(d.root, a.nobs, "root list");
  int* nodecounts = allocate(d.nodecounts, a.ntrees, "nodecounts");
  set_scalars(a);
  create_counters(a, d);
  // Only depth searches divide their root, so a chunked request never
  // runs the size search the heap serves: it is not built.
  const int heap_maxsize = asks_root_chunks(a.algotype) ? 0 : a.maxsize;
  setuplevel2heap(&a.logunit, a.x, &a.nobs, &a.npred, &heap_maxsize, &a.algotype);
  setupcallbacks(&a.nobs);
  for (int o = 0; o < a.nobs; ++o) rootlist[o] = o + 1;
  create_predictors(a, d);
  create_response(a, d, rootlist);

  const Dispatch chosen = choose_search(a.maxsize, a.algotype, level2heap);
  if (a.maxsize != 0 && a.maxsize < a.maxdepth) maxlevel = a.maxsize - 1;
  // Chunks of a search run whole would each cost the whole search: the
  // caller learns it before any output is written.
  if (refuses_root_chunks(chosen.kind, a.algotype)) {
    tear_down(d, measure);
    closecallbacks(&a.nobs);
    throw CallFailed{kRejectUndividedChunks};
  }
  if (refuses_fewest_leaves(chosen.kind, a.algotype)) {
    tear_down(d, measure);
    closecallbacks(&a.nobs);
    throw CallFailed{kRejectFewestLeaves};
  }
  preset_outputs(a);
  double timer = 0.0;
  settimer(&timer);
  if (chosen.status != 0) *a.status = chosen.status;
  const bool counter_free = (a.algotype & kCountersNotNeeded) != 0;
  if (!counter_free || !run_counter_free(chosen.kind, a.risks, a.treebuf, a.algotype))
    run_search(a, chosen.kind, rootlist, nodecounts);
  if (counter_free) restore_counter_presets(a.maxdepth);
  gettimer(&timer);
  const Failure searched = take_failure();

  outputalgorithmdetailsx(&a.logunit, a.risks, &a.ntrees, &depth, &ns, &nn, nnl, &nst, &nr);
  tear_down(d, measure);
  closecallbacks(&a.nobs);
  // A stopped search leaves no result: its outputs go back to the presets.
  if (searched == Failure::aborted) {
    preset_outputs(a);
    throw CallFailed{kStopAborted};
  }
  // The search has reported its own failure on the error stream.
  if (searched == Failure::memory) throw CallFailed{kFailMemory};
  if (searched == Failure::internal || take_failure() != Failure::none)
    throw CallFailed{kFailInternal};
}
}  // namespace

bool run_driver(int logunit, int nobs_, int ndep_, const double* y, int npred_, const double* x,
                const int* predtype_, int measurecode, int maxsize, int maxdepth,
                int minnodesize_, double minh_, int algotype, double boundh_,
                int lookaheaddepth_, const double* prior_, const double* lossm_, double* risks,
                int ntrees, double* treebuf, int ntreevalues, int* status) {
  const RequestShape shape{nobs_,    ndep_,    npred_,    y,     x,           measurecode,
                           maxsize,  maxdepth, algotype,  ntrees, ntreevalues, nullptr};
  if (int code = check_request(shape)) {
    *status = code;
    return false;
  }
  const Args a{logunit,  nobs_,         ndep_,  y,       npred_,     x,      predtype_,
               measurecode, maxsize,    maxdepth, minnodesize_, minh_, algotype, boundh_,
               lookaheaddepth_, prior_, lossm_, risks,  ntrees,     treebuf, ntreevalues,
               status};
  DriverArrays arrays;
  bool ok = true;
  take_failure();
  reset_abort();
  try {
    run(a, arrays);
  } catch (const CallFailed& e) {
    *status = e.status;
    ok = false;
  } catch (const SearchAborted&) {
    *status = kStopAborted;
    ok = false;
  } catch (...) {
    *status = failure_status(report_exception("search driver"));
    ok = false;
  }
  if (!ok) discard_partial(arrays);
  take_failure();
  return ok;
}
}  // namespace dulmet

extern "C" void computemaxtree(const int* logunit, const int* nobs, const int* ndep,
                               const double* y, const int* npred, const double* x,
                               const int* predtype, const int* measurecode, const int* maxsize,
                               const int* maxdepth, const int* minnodesize, const double* minh,
                               const int* algotype, const double* boundh,
                               const int* lookaheaddepth, const double* prior,
                               const double* lossm, double* risks, const int* ntrees,
                               double* treebuf, const int* ntreevalues, int* status) {
  const int failed = dulmet::failure_status_of(
      [&] {
        dulmet::run_driver(*logunit, *nobs, *ndep, y, *npred, x, predtype, *measurecode,
                           *maxsize, *maxdepth, *minnodesize, *minh, *algotype, *boundh,
                           *lookaheaddepth, prior, lossm, risks, *ntrees, treebuf, *ntreevalues,
                           status);
      },
      "computemaxtree");
  if (failed) *status = failed;
}
