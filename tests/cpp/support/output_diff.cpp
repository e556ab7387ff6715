/*
 * Compares two results exactly and words the first mismatch for a test message; it also lists
 * counters that are not zero. An empty string means there is nothing to report. Numbers are
 * printed with 17 significant digits, enough to tell any two different doubles apart.
 */
#include "support/output_diff.h"

#include <cstring>
#include <sstream>
#include <vector>

namespace dulmet_test {
namespace {
// Unlike ==, this tells 0.0 from -0.0 and accepts two NaNs with the same bits.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Index of the first element whose bits differ, -1 when none; a length
// difference counts from the end of the shorter one.
long first_mismatch(const std::vector<double>& a, const std::vector<double>& b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t t = 0; t < n; ++t)
    if (!same_bits(a[t], b[t])) return static_cast<long>(t);
  // With lengths 3 and 5 and equal common elements this gives 3, an index only the longer vector
  // has.
  return a.size() == b.size() ? -1 : static_cast<long>(n);
}

std::string element(const char* name, const std::vector<double>& a, const std::vector<double>& b, long t) {
  std::ostringstream s;
  s.precision(17);
  s << name << "[" << t << "]: ";
  // An index past the shorter vector means the common part agreed, so the lengths are shown.
  if (static_cast<std::size_t>(t) < a.size() && static_cast<std::size_t>(t) < b.size())
    s << a[t] << " vs " << b[t];
  else
    s << "lengths " << a.size() << " vs " << b.size();
  return s.str();
}
}  // namespace

std::string first_output_difference(const Result& a, const Result& b) {
  std::ostringstream s;
  s.precision(17);
  if (a.status != b.status) {
    s << "status: " << a.status << " vs " << b.status;
    return s.str();
  }
  if (long t = first_mismatch(a.risks, b.risks); t >= 0) return element("risks", a.risks, b.risks, t);
  if (!same_bits(a.risk, b.risk)) {
    s << "risk: " << a.risk << " vs " << b.risk;
    return s.str();
  }
  if (long t = first_mismatch(a.trees, b.trees); t >= 0) return element("trees", a.trees, b.trees, t);
  if (long t = first_mismatch(a.tree, b.tree); t >= 0) return element("tree", a.tree, b.tree, t);
  return {};
}

std::string counters_off_preset(const Result& r) {
  std::ostringstream s;
  const struct { const char* name; int value; } counters[] = {
      {"nn", r.nn}, {"ns", r.ns}, {"nst", r.nst}, {"nr", r.nr}, {"depth", r.depth}};
  for (const auto& c : counters)
    if (c.value != 0) s << c.name << " = " << c.value << " ";
  return s.str();
}
}  // namespace dulmet_test
