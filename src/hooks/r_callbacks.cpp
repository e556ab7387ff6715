// R's own hooks, linked in place of the no-op ones in the R build. For one
// search the front end sets four options: dulmet.time_limit (seconds),
// dulmet.progress (a function that takes the share of the root's splits
// done), dulmet.stop_file (a path: once that file exists the search stops,
// as on a user interrupt) and dulmet.outcome (an environment, whose
// `stopped` becomes "user", "caller", "time" or "none" when the search
// closes).
//
// A user interrupt is checked through R_ToplevelExec, so R's jump never
// crosses a C++ frame; the interrupt is consumed there and the front end
// raises it again once the library has returned.
// R's short names (warning, error, length) would clash with the hooks'.
#define R_NO_REMAP
#include <R.h>
#include <R_ext/Utils.h>
#include <Rinternals.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "hooks/callbacks.h"
#include "search/state.h"
#include "splits/splits.h"

namespace {
using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

constexpr Seconds kCheckEvery{0.005};  // R's interrupt flag and the stop file
constexpr Seconds kReportEvery{0.2};   // the front end decides what to show

struct Search {
  Clock::time_point start, last_check;
  bool timed = false;
  Clock::time_point deadline;   // the polls report it: best tree so far
  Clock::time_point hard_stop;  // the in-search abort: no tree
  bool user_stop = false;
  std::string error;  // an R error met in a poll, raised again by the front end
  bool caller_stop = false;    // the stop file exists
  std::string stop_file;
  bool time_stop = false;      // the deadline has passed
  bool time_reported = false;  // and a poll or the abort has said so
  // The first poll reads the clock: a limit already past as the search
  // starts stops it there, however short the search.
  int calls_since_clock = 7;

  bool ranges_tried = false;
  SEXP reporter = R_NilValue;  // kept alive by the option that holds it
  Clock::time_point last_report;
  int nobs = 0;
  std::vector<int> minm, maxm;
  std::vector<double> before;  // root split indices of the predictors before each
  double total = 0.0, share = 0.0;

  SEXP outcome = R_NilValue;
};
Search search;

SEXP option(const char* name) { return Rf_GetOption1(Rf_install(name)); }

// R code run from a poll: an R error there (a limit of setTimeLimit, say)
// is caught as a condition, since an error that reached R's top level from
// inside R_ToplevelExec ends a non-interactive session; its message is kept
// for the front end to raise once the library has returned. A jump that is
// not an error (a user interrupt) still ends at R_ToplevelExec.
struct RStep {
  void (*body)(void*);
  void* data;
  bool failed = false;
  std::string message;
};

SEXP run_step_body(void* data) {
  RStep* step = static_cast<RStep*>(data);
  step->body(step->data);
  return R_NilValue;
}

SEXP note_step_error(SEXP condition, void* data) {
  RStep* step = static_cast<RStep*>(data);
  step->failed = true;
  if (TYPEOF(condition) == VECSXP && Rf_length(condition) > 0) {
    SEXP text = VECTOR_ELT(condition, 0);
    if (Rf_isString(text) && Rf_length(text) > 0 && STRING_ELT(text, 0) != NA_STRING)
      step->message = CHAR(STRING_ELT(text, 0));
  }
  return R_NilValue;
}

void run_step(void* data) { R_tryCatchError(run_step_body, data, note_step_error, data); }

// False when the step was cut short: by an interrupt, or by an R error
// whose message is then noted in `search.error`.
bool run_in_r(void (*body)(void*), void* data);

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
  SEXP reporter = option("dulmet.progress");
  if (Rf_isFunction(reporter)) search.reporter = reporter;
  SEXP stop_file = option("dulmet.stop_file");
  if (Rf_isString(stop_file) && Rf_length(stop_file) == 1 && STRING_ELT(stop_file, 0) != NA_STRING)
    search.stop_file = CHAR(STRING_ELT(stop_file, 0));  // a path in the native encoding
  SEXP outcome = option("dulmet.outcome");
  if (Rf_isEnvironment(outcome)) search.outcome = outcome;
}

bool stop_file_exists() {
  struct stat seen;
  return !search.stop_file.empty() && stat(search.stop_file.c_str(), &seen) == 0;
}

bool stop_asked() { return search.user_stop || search.caller_stop; }

// R and the stop file are asked at most every few milliseconds; a stop sticks.
void note_user_interrupt(Clock::time_point now) {
  if (stop_asked() || now - search.last_check < kCheckEvery) return;
  search.last_check = now;
  if (!run_in_r(check_interrupt, nullptr)) search.user_stop = true;
  else if (stop_file_exists()) search.caller_stop = true;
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

struct Report {
  SEXP reporter;
  double share;
};

void call_reporter(void* data) {
  const Report* r = static_cast<const Report*>(data);
  SEXP call = PROTECT(Rf_lang2(r->reporter, PROTECT(Rf_ScalarReal(r->share))));
  Rf_eval(call, R_GlobalEnv);
  UNPROTECT(2);
}

// The front end's reporter catches its own errors, so a jump out of it is
// an interrupt, taken as the user's stop.
void report_progress(Clock::time_point now) {
  if (search.reporter == R_NilValue || now - search.last_report < kReportEvery) return;
  search.last_report = now;
  Report r{search.reporter, search.share};
  if (!run_in_r(call_reporter, &r)) search.user_stop = true;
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
  if (search.error.empty()) return;
  SEXP message = PROTECT(Rf_mkString(search.error.c_str()));
  Rf_defineVar(Rf_install("error"), message, o->env);
  UNPROTECT(1);
}

void write_outcome() {
  if (search.outcome == R_NilValue) return;
  OutcomeText o{search.outcome,
                search.user_stop     ? "user"
                : search.caller_stop ? "caller"
                : search.time_reported ? "time"
                                       : "none"};
  R_ToplevelExec(define_outcome, &o);
}
bool run_in_r(void (*body)(void*), void* data) {
  RStep step{body, data};
  const Rboolean finished = R_ToplevelExec(run_step, &step);
  if (step.failed) {
    if (search.error.empty()) search.error = step.message.empty() ? "an R error" : step.message;
    return false;
  }
  return finished;
}
}  // namespace

extern "C" {
void echoinput(const int*, const int*, const double*) {}

void setupcallbacks(const int* nobs) {
  search = Search{};
  search.start = search.last_check = search.last_report = Clock::now();
  search.nobs = *nobs;
  read_settings();
  search.caller_stop = stop_file_exists();
}

void writeheap2allocation(const int*, const int*, const int*) {}

void outputprogress(const int* i, const int* j) {
  if (search.reporter == R_NilValue) return;
  if (!search.ranges_tried) read_root_ranges();
  if (search.total <= 0.0 || *i < 1 || *i > static_cast<int>(search.minm.size())) return;
  const double within =
      std::clamp(double(*j) - double(search.minm[*i - 1]), 0.0,
                 search.before[*i] - search.before[*i - 1]);
  search.share = std::clamp((search.before[*i - 1] + within) / search.total, 0.0, 1.0);
  report_progress(Clock::now());
}

// Polled per split index at shallow levels: the clock is read every few
// calls only, and the abort's queries between polls read it too.
int isinterrupted() {
  if (!stop_asked() && !search.time_stop && ++search.calls_since_clock >= 8) {
    search.calls_since_clock = 0;
    const Clock::time_point now = Clock::now();
    note_user_interrupt(now);
    if (search.timed && now >= search.deadline) search.time_stop = true;
  }
  if (search.time_stop) search.time_reported = true;
  return stop_asked() || search.time_stop;
}

int isabortpending() {
  const Clock::time_point now = Clock::now();
  note_user_interrupt(now);
  report_progress(now);
  if (search.timed && now >= search.deadline) search.time_stop = true;
  const bool too_late = search.timed && now >= search.hard_stop;
  if (too_late) search.time_reported = true;
  return stop_asked() || too_late;
}

double getexternheterogeneity(const int*, const int*) { return 0.0; }
void outputalgorithmdetailsx(const int*, const double*, const int*, const int*, const int*,
                             const int*, const int*, const int*, const int*) {}

void closecallbacks(const int*) {
  write_outcome();
  search.outcome = search.reporter = R_NilValue;
}
}
