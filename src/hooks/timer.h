// CPU timer of a search: single-precision totals, as reported to the hooks.
#pragma once

namespace dulmet {
extern "C" {
extern float total, lasttimea, lasttimeb, starttimea, starttimeb;

void inittimer();
void settimer(double* t);
void gettimer(double* t);
void getelapsedtime(double* t);
void getspecifiedelapsedtime(double* tu, double* ts);
void writedateandtime();
void writetimefor();
void writeelapsedtimefor();
void writespecifiedtimefor();
void writespecifiedelapsedtimefor();
}

// User and system CPU seconds consumed since the previous query (the first
// query: since the process started); serialised by a lock.
struct CpuIncrement {
  float user, system, sum;
};
CpuIncrement query_cpu_time();
}  // namespace dulmet
