// Hooks that record what the searches report, linked in place of the
// shipped no-op hooks by the recording test build.
#pragma once
#include <thread>
#include <vector>

namespace dulmet_test {
struct Poll {
  enum Kind { progress, interrupt } kind;
  int i = 0, j = 0;  // progress: predictor and split index
  // The exported counters as the hook saw them.
  int nn = 0, ns = 0, nst = 0, nr = 0, depth = 0;
};

struct Recorder {
  std::vector<Poll> polls;
  long interrupt_after = -1;  // report an interruption from this poll on; -1 never
  long interrupt_polls = 0;
  // The in-search abort's queries: not polls, so never in `polls`.
  long abort_after = -1;  // ask for a stop from this query on; -1 never
  long abort_queries = 0;
  int heap_status = -1, heap_count = -1, heap_reports = 0;
  double extern_heterogeneity = 0.0;
  // The hook of this name throws once, memory or a broken invariant: a
  // failure the library's C boundaries must turn into a status.
  const char* throwing_hook = nullptr;
  bool throw_bad_alloc = false;
  // What the final report received.
  int reports = 0, depth = 0, ns = 0, nn = 0, nst = 0, nr = 0;
  std::vector<int> nnl;
  // Hook calls from a thread other than the one that reset the recorder.
  std::thread::id caller = std::this_thread::get_id();
  int foreign_calls = 0;
  void reset() { *this = Recorder{}; }
};
Recorder& recorder();
}  // namespace dulmet_test
