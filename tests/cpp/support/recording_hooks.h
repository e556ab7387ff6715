// Hooks that record what the searches report, linked in place of the
// shipped no-op hooks by the recording test build.
#pragma once
#include <thread>
#include <vector>

namespace dulmet_test {
struct Poll {
  enum Kind { progress, interrupt } kind;
  int i = 0, j = 0;  // progress: predictor and split index
};

struct Recorder {
  std::vector<Poll> polls;
  long interrupt_after = -1;  // report an interruption from this poll on; -1 never
  long interrupt_polls = 0;
  int heap_status = -1, heap_count = -1, heap_reports = 0;
  double extern_heterogeneity = 0.0;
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
