// dulmet_bench [--suite=peers|modes|literal|all] [--filter=REGEX] [--cap=SECONDS]
//              [--min_time=SECONDS] [--counter_only] [--bit64_only] [--fast_only]
//              [--fast=SWITCHES] [--markdown] [--verbose] [--list]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_cases.h"
#include "mode_cases.h"
#include "peer_cases.h"

namespace {

// Printed as a "%s" argument, so a percent sign in the text would not be read as a format. The
// defaults in brackets are typed by hand: the 10 s cap repeats the initialisers of ModeOptions and
// PeerOptions, and has to be changed here along with them.
const char kUsage[] =
    "usage: dulmet_bench [options]\n"
    "  --suite=NAME       peers (default): the front end's request against the published\n"
    "                     solvers of ../shared/peers; modes: counter mode against\n"
    "                     algotype bit 64 on the published workloads; literal: literal\n"
    "                     against accelerated searches; all: the three in this order\n"
    "  --filter=REGEX     run the cases whose name contains a match (also --benchmark_filter)\n"
    "  --cap=SECONDS      peers, modes: CPU seconds each side of a case may use (10); literal: CPU\n"
    "                     seconds a literal search may use (30), one estimated to need\n"
    "                     over 4 times this does not run\n"
    "  --counter_only     modes: run counter mode only\n"
    "  --bit64_only       modes: run the bit-64 side only\n"
    "  --min_time=SECONDS repeat a search up to this much CPU time (0.3), a search\n"
    "                     under 1 s at least 3 times; report the median\n"
    "  --fast_only        never run the literal searches\n"
    "  --fast=SWITCHES    the accelerations of the fast side, comma-separated, of\n"
    "                     leaf_shortcut, count_kernel, subtree_cache (default: all)\n"
    "  --markdown         also print the results as a Markdown table\n"
    "  --verbose          also print every literal run, the smaller depths' included\n"
    "  --list             print the case names and stop\n";

// The value of "--name=value", or null when `arg` is not that option.
const char* value_of(const char* arg, const char* name) {
  const std::size_t n = std::strlen(name);
  // Equal first n characters mean that arg has at least n of them, so arg[n] can be read, if only
  // as the terminator. Asking for '=' there keeps "--fast" from matching "--fast_only".
  // "--filter=" yields an empty string, not null.
  return std::strncmp(arg, name, n) == 0 && arg[n] == '=' ? arg + n + 1 : nullptr;
}

// "a,b,c" of the acceleration names; false on an unknown name.
bool switches(const std::string& list, dulmet::Accelerations* out) {
  // The list replaces the default set: what it leaves out is off.
  out->leaf_shortcut = out->count_kernel = out->subtree_cache = false;
  std::size_t from = 0;
  // The <= gives an empty last piece a pass of its own, and empty pieces are accepted. In
  // "leaf_shortcut,count_kernel" the pieces start at 0 and 14; the second find returns npos, min
  // cuts that to the size 26, and from becomes 27, which ends the loop.
  while (from <= list.size()) {
    const std::size_t comma = std::min(list.find(',', from), list.size());
    const std::string name = list.substr(from, comma - from);
    if (name == "leaf_shortcut") out->leaf_shortcut = true;
    else if (name == "count_kernel") out->count_kernel = true;
    else if (name == "subtree_cache") out->subtree_cache = true;
    else if (!name.empty()) return false;
    from = comma + 1;
  }
  return out->any();
}

// Accepts a number of at least 0 that fills the whole text; on failure *out keeps its old value.
bool number(const char* text, double* out) {
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  // Written as !(v >= 0) to turn away NaN too, which v < 0 would let through. "10s" fails on the
  // leftover s, an empty value on end == text.
  if (end == text || *end != '\0' || !(v >= 0)) return false;
  *out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  dulmet_bench::RunOptions options;
  dulmet_bench::ModeOptions modes;
  dulmet_bench::PeerOptions peers;
  std::string suite = "peers";
  bool list = false, cap_given = false;
  for (int k = 1; k < argc; ++k) {
    const char* arg = argv[k];
    const char* v = nullptr;
    if ((v = value_of(arg, "--filter")) || (v = value_of(arg, "--benchmark_filter"))) {
      options.filter = modes.filter = peers.filter = v;
    } else if ((v = value_of(arg, "--suite"))) {
      suite = v;
      if (suite != "peers" && suite != "modes" && suite != "literal" && suite != "all")
        return std::fprintf(stderr, "bad --suite\n%s", kUsage), 2;
    } else if ((v = value_of(arg, "--cap"))) {
      if (!number(v, &options.cap)) return std::fprintf(stderr, "bad --cap\n%s", kUsage), 2;
      cap_given = true;
    } else if (std::strcmp(arg, "--counter_only") == 0) {
      modes.counter_free = false;
    } else if (std::strcmp(arg, "--bit64_only") == 0) {
      modes.counter = false;
    } else if ((v = value_of(arg, "--min_time"))) {
      if (!number(v, &options.min_time)) return std::fprintf(stderr, "bad --min_time\n%s", kUsage), 2;
    } else if ((v = value_of(arg, "--fast"))) {
      if (!switches(v, &options.fast)) return std::fprintf(stderr, "bad --fast\n%s", kUsage), 2;
    } else if (std::strcmp(arg, "--fast_only") == 0) {
      options.fast_only = true;
    } else if (std::strcmp(arg, "--verbose") == 0) {
      options.verbose = true;
    } else if (std::strcmp(arg, "--markdown") == 0) {
      options.markdown = true;
    } else if (std::strcmp(arg, "--list") == 0) {
      list = true;
    } else {
      std::fprintf(stderr, "unknown argument %s\n%s", arg, kUsage);
      return 2;
    }
  }
  // Copied only when given, because the literal suite has a longer default cap than the other two.
  // The next two lines copy without a test, so the default min_time of the peers and modes suites
  // is the one in RunOptions.
  if (cap_given) modes.cap = peers.cap = options.cap;
  modes.min_time = peers.min_time = options.min_time;
  modes.markdown = peers.markdown = options.markdown;
  // Tested after the loop, since the two switches can come in either order.
  if (!modes.counter && !modes.counter_free)
    return std::fprintf(stderr, "--counter_only and --bit64_only exclude each other\n"), 2;
  const bool all = suite == "all", peer_suite = all || suite == "peers",
             mode_suite = all || suite == "modes", literal_suite = all || suite == "literal";
  // Has to come before the --list branch as well as before run_cases, since both work on the
  // registered cases.
  if (literal_suite) {
    dulmet_bench::register_depth_cases();
    dulmet_bench::register_size_cases();
  }
  if (list) {
    if (peer_suite)
      for (const dulmet_bench::PeerCase& c : dulmet_bench::peer_cases())
        std::printf("%s\n", dulmet_bench::mode_case_name(c.request).c_str());
    if (mode_suite)
      for (const dulmet_bench::ModeCase& c : dulmet_bench::mode_cases())
        std::printf("%s\n", dulmet_bench::mode_case_name(c).c_str());
    // Needs no suite test of its own: main registers the literal cases only when that suite is
    // selected.
    for (const dulmet_bench::Case& c : dulmet_bench::cases())
      std::printf("%s\n", dulmet_bench::case_name(c).c_str());
    return 0;
  }
  int failures = 0;
  if (peer_suite) failures += dulmet_bench::run_peer_cases(peers);
  if (mode_suite) {
    if (peer_suite) std::printf("\n");
    failures += dulmet_bench::run_mode_cases(modes);
  }
  if (literal_suite) {
    if (mode_suite || peer_suite) std::printf("\n");
    failures += dulmet_bench::run_cases(options);
  }
  // Folded to 0 or 1 because POSIX systems keep 8 bits of an exit status, where a count of 256
  // would read as success. Status 2 is kept for bad arguments.
  return failures == 0 ? 0 : 1;
}
