/*
 * Implements the library's callback functions so that they write to one shared Recorder and can
 * inject failures or stops. A test resets the recorder, sets what should happen, runs a search and
 * then reads the record. Resetting also stores the current thread, against which the polling hooks
 * count foreign calls.
 */
#include "support/recording_hooks.h"

#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "hooks/callbacks.h"
#include "search/state.h"

namespace dulmet_test {
Recorder& recorder() {
  static Recorder r;
  return r;
}

namespace {
void throw_if_chosen(const char* hook) {
  auto& r = recorder();
  if (!r.throwing_hook || std::strcmp(r.throwing_hook, hook) != 0) return;
  // Cleared before throwing, so the failure happens once and later calls of the same hook pass.
  r.throwing_hook = nullptr;
  if (r.throw_bad_alloc) throw std::bad_alloc();
  throw std::logic_error(std::string("broken in ") + hook);
}
}  // namespace
}  // namespace dulmet_test

using dulmet_test::Poll;
using dulmet_test::recorder;

extern "C" {
void echoinput(const int*, const int*, const double*) { dulmet_test::throw_if_chosen("echoinput"); }
void setupcallbacks(const int*) { dulmet_test::throw_if_chosen("setupcallbacks"); }
void writeheap2allocation(const int*, const int* status, const int* count) {
  recorder().heap_status = *status;
  recorder().heap_count = *count;
  ++recorder().heap_reports;
}
void outputprogress(const int* i, const int* j) {
  if (std::this_thread::get_id() != recorder().caller) ++recorder().foreign_calls;
  recorder().polls.push_back(
      {Poll::progress, *i, *j, dulmet::nn, dulmet::ns, dulmet::nst, dulmet::nr, dulmet::depth});
}
int isinterrupted() {
  // Throws before anything is recorded, so a failing call leaves no poll and does not advance the
  // count.
  dulmet_test::throw_if_chosen("isinterrupted");
  auto& r = recorder();
  if (std::this_thread::get_id() != r.caller) ++r.foreign_calls;
  r.polls.push_back(
      {Poll::interrupt, 0, 0, dulmet::nn, dulmet::ns, dulmet::nst, dulmet::nr, dulmet::depth});
  // Polls count from 0 and the answer stays yes once reached: with interrupt_after 3, the first
  // three polls return 0 and the fourth and later ones 1.
  long index = r.interrupt_polls++;
  return r.interrupt_after >= 0 && index >= r.interrupt_after;
}
int isabortpending() {
  auto& r = recorder();
  if (std::this_thread::get_id() != r.caller) ++r.foreign_calls;
  long index = r.abort_queries++;
  return r.abort_after >= 0 && index >= r.abort_after;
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
  // Copies npathrows entries, so the array passed in must hold at least that many.
  r.nnl.assign(nnl, nnl + dulmet::npathrows);
}
void closecallbacks(const int*) {}
}
