// What an engine reads of the search state, taken once when the search
// starts, and the counters it keeps in its own storage until it hands them
// back: before every hook call (a hook may look at them) and when the
// search ends, however it ends.
#pragma once

#include "rules/leaf_rule.h"
#include "rules/search_limits.h"
#include "search/state.h"

namespace dulmet {

struct SearchCounters {
  int nn = 0, ns = 0, nst = 0, nr = 0;
  int depth = 0;  // levels reached
};

struct SearchContext {
  SearchLimits limits;
  int nobs = 0, npred = 0, ndep = 0, measure = 0, classes = 0;
  double boundh = 0.0;  // the size searches' starting bound at the root
  const int* mspace = nullptr;    // (nobs, npred)
  const int* predtype = nullptr;  // (npred)
  const int* yi = nullptr;        // (nobs, ndep), class measures
  const double* yr = nullptr;     // (nobs, ndep), squared errors
  const double* prior = nullptr;
  const double* lossm = nullptr;
  const int* classfreqy = nullptr;
  int* nnl = nullptr;  // the exported per-level node counts, written in place
  SearchCounters counters;

  static SearchContext from_state() {
    SearchContext c;
    c.limits = current_limits();
    c.nobs = dulmet::nobs;
    c.npred = dulmet::npred;
    c.ndep = dulmet::ndep;
    c.measure = dulmet::measure;
    c.classes = maxmaxyi;
    c.boundh = dulmet::boundh;
    c.mspace = dulmet::mspace;
    c.predtype = dulmet::predtype;
    c.yi = dulmet::yi;
    c.yr = dulmet::yr;
    c.prior = dulmet::prior;
    c.lossm = dulmet::lossm;
    c.classfreqy = dulmet::classfreqy;
    c.nnl = dulmet::nnl;
    c.counters = {dulmet::nn, dulmet::ns, dulmet::nst, dulmet::nr, dulmet::depth};
    return c;
  }

  // The exported counters take the engine's values.
  void publish() const {
    dulmet::nn = counters.nn;
    dulmet::ns = counters.ns;
    dulmet::nst = counters.nst;
    dulmet::nr = counters.nr;
    dulmet::depth = counters.depth;
  }

  bool categorical(int i) const { return predtype[i - 1] == 1; }
  ByObject<int> predictor(int i) const { return ByObject<int>(mspace + column_start(i, nobs)); }
  ByObject<double> responses(int k) const { return ByObject<double>(yr + column_start(k, nobs)); }
  void note_leaf_depth(int level) { dulmet::note_leaf_depth(counters.depth, level); }
};

// Holds a search's context for its whole run and publishes its counters
// when the run ends, an exception included.
class ContextScope {
 public:
  ContextScope() : context_(SearchContext::from_state()) {}
  ~ContextScope() { context_.publish(); }
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;
  SearchContext& context() { return context_; }

 private:
  SearchContext context_;
};

}  // namespace dulmet
