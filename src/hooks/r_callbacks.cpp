// R's own hooks, linked in place of the no-op ones in the R build. For one
// search the front end sets three options: dulmet.time_limit (seconds),
// dulmet.progress (a flag) and dulmet.outcome (an environment, whose
// `stopped` becomes "user", "time" or "none" when the search closes).
//
// A user interrupt is checked through R_ToplevelExec, so R's jump never
// crosses a C++ frame; the interrupt is consumed there and the front end
// raises it again once the library has returned.
// R's short names (warning, error, length) would clash with the hooks'.
#define R_NO_REMAP
#include <R.h>
#include <R_ext/Print.h>
#include <R_ext/Utils.h>
#include <Rinternals.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "hooks/callbacks.h"
#include "search/state.h"
#include "splits/splits.h"

namespace {
using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

constexpr Seconds kCheckEvery{0.005};  // R's interrupt flag
constexpr Seconds kBarAfter{2.0};      // a quick search shows nothing
constexpr Seconds kBarEvery{0.25};
constexpr int kBarWidth = 30;

struct Search {
  Clock::time_point start, last_check, last_bar;
  bool timed = false;
  Clock::time_point deadline;   // the polls report it: best tree so far
  Clock::time_point hard_stop;  // the in-search abort: no tree
  bool user_stop = false;
  bool time_stop = false;      // the deadline has passed
  bool time_reported = false;  // and a poll or the abort has said so
  int calls_since_clock = 0;

  bool progress = false, bar_shown = false, ranges_tried = false;
  int nobs = 0;
  std::vector<int> minm, maxm;
  std::vector<double> before;  // root split indices of the predictors before each
  double total = 0.0, share = 0.0;

  SEXP outcome = R_NilValue;
};
Search search;

SEXP option(const char* name) { return Rf_GetOption1(Rf_install(name)); }

void check_interrupt(void*) { R_CheckUserInterrupt(); }

// Time limits beyond a few seconds leave more room for the last polls.
Seconds grace_after(double limit) { return Seconds(std::min(0.5 + 0.1 * limit, 10.0)); }

void read_settings() {
  SEXP limit = option("dulmet.time_limit");
  if (Rf_isReal(limit) && Rf_length(limit) == 1 && std::isfinite(REAL(limit)[0]) &&
      REAL(limit)[0] >= 0.0) {
    const double seconds = REAL(limit)[0];
    search.timed = true;
    search.deadline = search.start + std::chrono::duration_cast<Clock::duration>(Seconds(seconds));
    search.hard_stop =
        search.deadline + std::chrono::duration_cast<Clock::duration>(grace_after(seconds));
  }
  SEXP progress = option("dulmet.progress");
  search.progress = Rf_isLogical(progress) && Rf_length(progress) == 1 &&
                    LOGICAL(progress)[0] == TRUE;
  SEXP outcome = option("dulmet.outcome");
  if (Rf_isEnvironment(outcome)) search.outcome = outcome;
}

// R is asked at most every few milliseconds; a pending interrupt sticks.
void note_user_interrupt(Clock::time_point now) {
  if (search.user_stop || now - search.last_check < kCheckEvery) return;
  search.last_check = now;
  if (!R_ToplevelExec(check_interrupt, nullptr)) search.user_stop = true;
}

// The root's split indices by predictor, read once the data are in place.
void read_root_ranges() {
  search.ranges_tried = true;
  const int count = dulmet::npred;
  if (count < 1 || search.nobs < 1) return;
  try {
    std::vector<int> root(static_cast<std::size_t>(search.nobs));
    for (int o = 0; o < search.nobs; ++o) root[o] = o + 1;
    search.minm.assign(count, 0);
    search.maxm.assign(count, 0);
    getminmaxmspace(&search.nobs, root.data(), search.minm.data(), search.maxm.data());
    search.before.assign(count + 1, 0.0);
    for (int i = 0; i < count; ++i)
      search.before[i + 1] =
          search.before[i] + std::max(0.0, double(search.maxm[i]) - double(search.minm[i]));
    search.total = search.before[count];
  } catch (...) {
    search.total = 0.0;  // no memory for the ranges: no bar
  }
}

void format_left(char* text, std::size_t size, double seconds) {
  if (seconds < 60)
    std::snprintf(text, size, "about %.0f s left", std::ceil(seconds));
  else if (seconds < 3600)
    std::snprintf(text, size, "about %.0f min left", std::ceil(seconds / 60));
  else
    std::snprintf(text, size, "about %.1f h left", seconds / 3600);
}

void draw_bar(Clock::time_point now) {
  const Seconds elapsed = now - search.start;
  if (elapsed < kBarAfter || now - search.last_bar < kBarEvery) return;
  search.last_bar = now;
  search.bar_shown = true;
  const int filled = static_cast<int>(search.share * kBarWidth);
  char bar[kBarWidth + 1];
  for (int t = 0; t < kBarWidth; ++t) bar[t] = t < filled ? '=' : ' ';
  bar[kBarWidth] = '\0';
  char left[32] = "time left unknown";
  if (search.share > 0.0) format_left(left, sizeof left, elapsed.count() * (1 - search.share) / search.share);
  REprintf("\r|%s| %3.0f%% of the root splits, %s   ", bar, 100 * search.share, left);
}

void clear_bar() {
  if (search.bar_shown) REprintf("\r%*s\r", kBarWidth + 60, "");
  search.bar_shown = false;
}

struct OutcomeText {
  SEXP env;
  const char* text;
};

void define_outcome(void* data) {
  const OutcomeText* o = static_cast<const OutcomeText*>(data);
  SEXP value = PROTECT(Rf_mkString(o->text));
  Rf_defineVar(Rf_install("stopped"), value, o->env);
  UNPROTECT(1);
}

void write_outcome() {
  if (search.outcome == R_NilValue) return;
  OutcomeText o{search.outcome,
                search.user_stop ? "user" : search.time_reported ? "time" : "none"};
  R_ToplevelExec(define_outcome, &o);
}
}  // namespace

extern "C" {
void echoinput(const int*, const int*, const double*) {}

void setupcallbacks(const int* nobs) {
  search = Search{};
  search.start = search.last_check = Clock::now();
  search.nobs = *nobs;
  read_settings();
}

void writeheap2allocation(const int*, const int*, const int*) {}

void outputprogress(const int* i, const int* j) {
  if (!search.progress) return;
  if (!search.ranges_tried) read_root_ranges();
  if (search.total <= 0.0 || *i < 1 || *i > static_cast<int>(search.minm.size())) return;
  const double within =
      std::clamp(double(*j) - double(search.minm[*i - 1]), 0.0,
                 search.before[*i] - search.before[*i - 1]);
  search.share = std::clamp((search.before[*i - 1] + within) / search.total, 0.0, 1.0);
  draw_bar(Clock::now());
}

// Polled per split index at shallow levels: the clock is read every few
// calls only, and the abort's queries between polls read it too.
int isinterrupted() {
  if (!search.user_stop && !search.time_stop && ++search.calls_since_clock >= 8) {
    search.calls_since_clock = 0;
    const Clock::time_point now = Clock::now();
    note_user_interrupt(now);
    if (search.timed && now >= search.deadline) search.time_stop = true;
  }
  if (search.time_stop) search.time_reported = true;
  return search.user_stop || search.time_stop;
}

int isabortpending() {
  const Clock::time_point now = Clock::now();
  note_user_interrupt(now);
  if (search.progress) draw_bar(now);
  if (search.timed && now >= search.deadline) search.time_stop = true;
  const bool too_late = search.timed && now >= search.hard_stop;
  if (too_late) search.time_reported = true;
  return search.user_stop || too_late;
}

double getexternheterogeneity(const int*, const int*) { return 0.0; }
void outputalgorithmdetailsx(const int*, const double*, const int*, const int*, const int*,
                             const int*, const int*, const int*, const int*) {}

void closecallbacks(const int*) {
  clear_bar();
  write_outcome();
  search.outcome = R_NilValue;
}

void outputprogresss(const int*) {}
void outputprogressp(const int*) {}
void outputalgorithmdetails() {}
void writeinterruptwarning() {}
void writeheader() {}
void warning() {}
int getexternveryhomogeneous() { return 0; }
}
