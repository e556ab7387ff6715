#include "support/recording_hooks.h"

#include "hooks/callbacks.h"
#include "search/state.h"

namespace dulmet_test {
Recorder& recorder() {
  static Recorder r;
  return r;
}
}  // namespace dulmet_test

using dulmet_test::Poll;
using dulmet_test::recorder;

extern "C" {
void echoinput(const int*, const int*, const double*) {}
void setupcallbacks(const int*) {}
void writeheap2allocation(const int*, const int* status, const int* count) {
  recorder().heap_status = *status;
  recorder().heap_count = *count;
  ++recorder().heap_reports;
}
void outputprogress(const int* i, const int* j) {
  if (std::this_thread::get_id() != recorder().caller) ++recorder().foreign_calls;
  recorder().polls.push_back({Poll::progress, *i, *j});
}
int isinterrupted() {
  auto& r = recorder();
  if (std::this_thread::get_id() != r.caller) ++r.foreign_calls;
  r.polls.push_back({Poll::interrupt, 0, 0});
  long index = r.interrupt_polls++;
  return r.interrupt_after >= 0 && index >= r.interrupt_after;
}
double getexternheterogeneity(const int*, const int*) { return recorder().extern_heterogeneity; }
void outputalgorithmdetailsx(const int*, const double*, const int*, const int* depth,
                             const int* ns, const int* nn, const int* nnl, const int* nst,
                             const int* nr) {
  auto& r = recorder();
  ++r.reports;
  r.depth = *depth;
  r.ns = *ns;
  r.nn = *nn;
  r.nst = *nst;
  r.nr = *nr;
  r.nnl.assign(nnl, nnl + dulmet::npathrows);
}
void closecallbacks(const int*) {}
void outputprogresss(const int*) {}
void outputprogressp(const int*) {}
void outputalgorithmdetails() {}
void writeinterruptwarning() {}
void writeheader() {}
void warning() {}
int getexternveryhomogeneous() { return 0; }
}
