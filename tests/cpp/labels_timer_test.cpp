// Label texts and widths, and the CPU timer's bookkeeping.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "hooks/labels.h"
#include "hooks/timer.h"

using namespace dulmet;  // the timer's C names live there

namespace {
using LabelBuilder = void (*)(const int*, char*);

// The label for `code`, checked to fill exactly width characters and a NUL.
std::string label(LabelBuilder build, int code, int width) {
  // No label contains '#', so one surviving right after the terminator shows that the builder
  // stopped there. The buffer must hold at least width + 2 characters; the widest label here is
  // 40.
  char buffer[64];
  std::memset(buffer, '#', sizeof buffer);
  build(&code, buffer);
  EXPECT_EQ(buffer[width], '\0') << "code " << code;
  EXPECT_EQ(buffer[width + 1], '#') << "code " << code << ": written past the label";
  return std::string(buffer, width);
}

// The text must not be longer than width: the subtraction is unsigned and would wrap to a huge
// count, making the string constructor throw. "h only," at width 40 gets 33 blanks.
std::string padded(const std::string& text, int width) { return text + std::string(width - text.size(), ' '); }

// Burns a little CPU time so that the process clock moves.
double spin() {
  // The volatile variable keeps the compiler from dropping the loop, whose result no caller uses.
  volatile double x = 0.0;
  for (long t = 0; t < 30000000; ++t) x = x + std::sqrt(static_cast<double>(t));
  return x;
}
}  // namespace

// An empty expected text still means a full label: code 3 must give forty blanks and the
// terminator, not an empty string.
TEST(Labels, AlgorithmTypeLastApplicableStepWins) {
  struct Case {
    int algotype;
    const char* text;
  } cases[] = {
      {7, "all trees,"}, {12, "h only,"}, {27, "sorted"}, {3, ""},
      {0, "h only,"}, {1, "h + tree,"}, {2, "h (branch and bound),"},
      {19, "lookahead heuristic"}, {31, "all trees,"}, {29, "h + tree,"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(label(getalgotypestr, c.algotype, 40), padded(c.text, 40)) << c.algotype;
}

TEST(Labels, MeasureAndCalculation) {
  // Bit 7 selects the calculation text and the bits below it the measure text, independently: 131
  // = 128 + 3 has no measure text but still names the callback.
  struct Case {
    int code;
    const char* measure;
    const char* calculation;
  } cases[] = {
      {0, " Regression: SS", " DIRECT"},
      {129, " Classification:misclass.rate ", " MATLAB CALLBACK"},
      {2, " Classification:risk function ", " DIRECT"},
      {3, "", " DIRECT"},
      {131, "", " MATLAB CALLBACK"},
      {257, " Classification:misclass.rate ", " DIRECT"},  // bit 8 is neither
  };
  for (const Case& c : cases) {
    EXPECT_EQ(label(getmeasurestr, c.code, 30), padded(c.measure, 30)) << c.code;
    EXPECT_EQ(label(getmeasurecalculationstr, c.code, 20), padded(c.calculation, 20)) << c.code;
  }
}

TEST(Timer, ElapsedTimeIsTheUserAndSystemTimeSinceSettimer) {
  inittimer();
  // One sum covers all five counters, which are expected to be exactly zero after inittimer.
  EXPECT_EQ(total + lasttimea + lasttimeb + starttimea + starttimeb, 0.0f);
  // The negative start values make an elapsed, user or system time that was never written fail the
  // checks below.
  double started = -1.0, stopped = -1.0, elapsed = -1.0, user = -1.0, system = -1.0;
  settimer(&started);
  spin();
  gettimer(&stopped);
  getelapsedtime(&elapsed);
  getspecifiedelapsedtime(&user, &system);
  EXPECT_EQ(stopped, static_cast<double>(total));
  EXPECT_GE(stopped, started);
  EXPECT_GT(elapsed, 0.0) << "the spin consumed no CPU time";
  // A result in clock ticks instead of seconds would be far larger than the spin can take.
  EXPECT_LT(elapsed, 3600.0) << "not seconds";
  EXPECT_GE(user, 0.0);
  EXPECT_GE(system, 0.0);
  // Single precision, user part first.
  EXPECT_EQ(elapsed, static_cast<double>(static_cast<float>(user) + static_cast<float>(system)));
}

TEST(Timer, SettimerTwiceLeavesNothingElapsed) {
  double t = 0.0, elapsed = -1.0;
  settimer(&t);
  gettimer(&t);
  getelapsedtime(&elapsed);
  EXPECT_GE(elapsed, 0.0);
  spin();
  settimer(&t);
  settimer(&t);
  getelapsedtime(&elapsed);
  // The spin lies before both settimer calls and no gettimer follows them, so the result must be
  // exactly zero, not merely small.
  EXPECT_EQ(elapsed, 0.0);
  const float before = total;
  gettimer(&t);
  EXPECT_GE(total, before);  // the running total only grows
}
