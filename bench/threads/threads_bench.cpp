// Wall-clock speed-up of the counter-free tree-recording depth search with
// threads against one thread, on the binarised sets (misclassification, and
// sums of squares with the class as the response) and uniform regression
// data; every thread count must
// return the one-thread outputs bit for bit.
//   dulmet_threads_bench [--filter=SUBSTRING] [--threads=2,4,8] [--max_serial=SECONDS] [--cpu]
//   dulmet_threads_bench --memory=THREADS [--filter=SUBSTRING]
// (--cpu also prints the process CPU time of each threaded run: the work
// the threads did together. --memory runs each case once on THREADS
// threads alone and prints the process's peak resident memory before and
// after the search: one process per thread count compares them.)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/resource.h>
#include <string>
#include <thread>
#include <vector>

#include "bench_data.h"
#include "continuous_data.h"
#include "host/entry.h"
#include "search/algotype.h"

namespace {

struct Case {
  const char* file;  // "uniformNxP": N objects of P uniform predictors, a real response
  int levels;        // split levels D; maxdepth is D + 1
  int measure = 1;   // 0: sums of squares (the class as a number on the binarised sets)
};

const Case kCases[] = {
    {"anneal.txt", 4},     {"german-credit.txt", 4}, {"mushroom.txt", 4}, {"segment.txt", 4},
    {"vehicle.txt", 4},    {"pendigits.txt", 4},     {"ionosphere.txt", 4}, {"anneal.txt", 5},
    {"vote.txt", 5},       {"tic-tac-toe.txt", 5},   {"kr-vs-kp.txt", 5},      {"pendigits.txt", 5},
    {"ionosphere.txt", 5},
    {"vehicle.txt", 4, 0}, {"german-credit.txt", 4, 0}, {"uniform1000x10", 3, 0},
    {"uniform5000x10", 3, 0},
};

// The case's data, or null with the reason in *why.
const dulmet_bench::BenchData* case_data(const Case& c, std::string* why) {
  int nobs = 0, npred = 0;
  if (std::sscanf(c.file, "uniform%dx%d", &nobs, &npred) != 2)
    return dulmet_bench::binary_data(c.file, why);
  static dulmet_bench::BenchData uniform;
  uniform = dulmet_bench::regression_data(nobs, npred);
  return &uniform;
}

struct Run {
  int status = 0;
  std::vector<double> risks, trees, tree;
  double risk = 0.0, seconds = 0.0, cpu = 0.0;  // wall and process CPU seconds
};

Run run(const dulmet_bench::BenchData& d, int levels, int measure, int threads) {
  int maxdepth = levels + 1, ntrees = 1, slots = (1 << maxdepth) - 1;
  int ntreevalues = 5 * slots, nnodes = slots;
  std::vector<double> x = d.x, y = measure == 0 && !d.real.empty() ? d.real : d.classes;
  std::vector<double> prior{0.0}, lossm{0.0};
  std::vector<int> predtype = d.predtype;
  Run out;
  out.risks.assign(ntrees, 0.0);
  out.trees.assign(ntreevalues, 0.0);
  out.tree.assign(ntreevalues, 0.0);
  int measurecode = measure, maxsize = 0, minnodesize = 1, lookahead = 0;
  int algotype = dulmet::kTypeTree | dulmet::kCounterFreeBit | threads << dulmet::kThreadsShift;
  double minh = 0.0, boundh = 1e300;
  int nobs = d.nobs, ndep = 1, npred = d.npred;
  const auto start = std::chrono::steady_clock::now();
  const std::clock_t cpu_start = std::clock();
  mainfunction(y.data(), x.data(), &measurecode, &maxsize, &maxdepth, &minnodesize, &minh,
               &algotype, &boundh, &lookahead, prior.data(), lossm.data(), &nobs, &ndep, nullptr,
               &npred, out.trees.data(), out.risks.data(), &out.risk, out.tree.data(),
               &ntreevalues, &ntrees, &out.status, &nnodes, predtype.data());
  out.cpu = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return out;
}

long peak_kilobytes() {
  rusage used{};
  getrusage(RUSAGE_SELF, &used);
  return used.ru_maxrss;
}

bool same(const Run& a, const Run& b) {
  auto eq = [](const std::vector<double>& u, const std::vector<double>& v) {
    return u.size() == v.size() && std::memcmp(u.data(), v.data(), u.size() * sizeof(double)) == 0;
  };
  return a.status == b.status && eq(a.risks, b.risks) && eq(a.trees, b.trees) &&
         eq(a.tree, b.tree) && std::memcmp(&a.risk, &b.risk, sizeof a.risk) == 0;
}

const char* value_of(const char* arg, const char* name) {
  const std::size_t n = std::strlen(name);
  return std::strncmp(arg, name, n) == 0 && arg[n] == '=' ? arg + n + 1 : nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  std::string filter;
  std::vector<int> counts{2, 4, 8};
  bool verbose = false;
  int memory_threads = 0;  // --memory: one run per case on this many threads
  double max_serial = 600.0;  // a case slower than this alone stops after one thread
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  for (int a = 1; a < argc; ++a) {
    if (const char* pattern = value_of(argv[a], "--filter")) {
      filter = pattern;
    } else if (const char* list = value_of(argv[a], "--threads")) {
      counts.clear();
      for (const char* p = list; *p;) {
        counts.push_back(std::atoi(p));
        while (*p && *p != ',') ++p;
        if (*p == ',') ++p;
      }
    } else if (const char* threads = value_of(argv[a], "--memory")) {
      memory_threads = std::atoi(threads);
    } else if (std::strcmp(argv[a], "--cpu") == 0) {
      verbose = true;
    } else if (const char* seconds = value_of(argv[a], "--max_serial")) {
      max_serial = std::atof(seconds);
    } else {
      std::fprintf(stderr, "usage: dulmet_threads_bench [--filter=S] [--threads=2,4,8] "
                           "[--max_serial=SECONDS] [--cpu] | --memory=THREADS\n");
      return 2;
    }
  }
  if (cores > 0 && counts.back() != cores) counts.push_back(cores);
  if (memory_threads == 0) std::printf("%-22s %2s %9s", "set", "D", "1 thread");
  for (int t : counts)
    if (memory_threads == 0) std::printf(" %13s", (std::to_string(t) + " threads").c_str());
  if (memory_threads == 0) std::printf("\n");
  int mismatches = 0;
  for (const Case& c : kCases) {
    std::string name = c.file;
    name = name.substr(0, name.find(".txt"));
    if (c.measure != 1) name += "/m" + std::to_string(c.measure);
    if (!filter.empty() && (name + "/d" + std::to_string(c.levels)).find(filter) == std::string::npos)
      continue;
    std::string why;
    const dulmet_bench::BenchData* d = case_data(c, &why);
    if (!d) {
      std::fprintf(stderr, "skipped %s: %s\n", c.file, why.c_str());
      continue;
    }
    if (memory_threads > 0) {
      const long before = peak_kilobytes();
      const Run alone = run(*d, c.levels, c.measure, memory_threads);
      std::printf("%-22s %2d %2d threads %8.2fs peak %8ld kB (%ld kB before the search)\n", name.c_str(),
                  c.levels, memory_threads, alone.seconds, peak_kilobytes(), before);
      std::fflush(stdout);
      continue;
    }
    const Run one = run(*d, c.levels, c.measure, 1);
    std::printf("%-22s %2d %8.2fs", name.c_str(), c.levels, one.seconds);
    if (verbose) std::printf(" (cpu %.2fs)", one.cpu);
    std::fflush(stdout);
    if (one.seconds > max_serial) {
      std::printf("\n");
      continue;
    }
    for (int t : counts) {
      const Run many = run(*d, c.levels, c.measure, t);
      const bool ok = same(one, many);
      mismatches += !ok;
      std::printf(" %6.2fs %4.1fx%s", many.seconds, one.seconds / many.seconds, ok ? "" : "!");
      if (verbose) std::printf(" (cpu %.2fs)", many.cpu);
      std::fflush(stdout);
    }
    std::printf("\n");
  }
  if (mismatches) std::printf("%d runs differ from one thread (marked !)\n", mismatches);
  return mismatches ? 1 : 0;
}
