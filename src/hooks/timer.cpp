/*
 * Keeps running totals of the process's user and system CPU time. Each query returns the time used
 * since the previous one, and settimer and gettimer add it to the shared totals. Only settimer
 * moves the start marks; the elapsed-time functions subtract these without reading the clock, so
 * gettimer must run first for a current figure.
 */
#include "hooks/timer.h"

#include <sys/resource.h>

#include <ctime>
#include <mutex>

namespace dulmet {
extern "C" {
float total = 0.0f, lasttimea = 0.0f, lasttimeb = 0.0f, starttimea = 0.0f, starttimeb = 0.0f;
}

namespace {
std::mutex cpu_lock;
double previous_user = 0.0, previous_system = 0.0;

double seconds(const timeval& tv) { return static_cast<double>(tv.tv_sec) + tv.tv_usec * 1e-6; }
}  // namespace

CpuIncrement query_cpu_time() {
  rusage usage{};
  // Locked before the reading, so an older reading cannot replace a newer one and make the next
  // increment negative.
  std::lock_guard<std::mutex> guard(cpu_lock);
  getrusage(RUSAGE_SELF, &usage);
  double user = seconds(usage.ru_utime), system = seconds(usage.ru_stime);
  float du = static_cast<float>(user - previous_user);
  float ds = static_cast<float>(system - previous_system);
  previous_user = user;
  previous_system = system;
  return {du, ds, du + ds};
}

extern "C" {
// The previous readings stay, so the next query still counts from the last one, or from zero if
// there was none.
void inittimer() { total = lasttimea = lasttimeb = starttimea = starttimeb = 0.0f; }

void settimer(double* t) {
  CpuIncrement d = query_cpu_time();
  total += d.sum;
  *t = total;
  lasttimea += d.user;
  // With a mark at 2.0, a later gettimer adding 0.5 gives 0.5 elapsed.
  starttimea = lasttimea;
  lasttimeb += d.system;
  starttimeb = lasttimeb;
}

void gettimer(double* t) {
  CpuIncrement d = query_cpu_time();
  total += d.sum;
  *t = total;
  lasttimea += d.user;
  lasttimeb += d.system;
}

void getelapsedtime(double* t) { *t = (lasttimea - starttimea) + (lasttimeb - starttimeb); }

void getspecifiedelapsedtime(double* tu, double* ts) {
  *tu = lasttimea - starttimea;
  *ts = lasttimeb - starttimeb;
}

// Reads the clock for a reporting layer; this library writes nothing.
void writedateandtime() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
}
void writetimefor() {}
void writeelapsedtimefor() {}
void writespecifiedtimefor() {}
void writespecifiedelapsedtimefor() {}
}
}  // namespace dulmet
