// Comparison of two requests' outputs, bit for bit, and of the counters a
// search leaves behind against the driver's presets.
#pragma once
#include <string>

#include "support/problem.h"

namespace dulmet_test {
// The first of status, risks, risk, trees and tree in which `a` and `b`
// differ in any bit, described; empty when they agree everywhere.
std::string first_output_difference(const Result& a, const Result& b);

// The counters nn, ns, nst, nr and depth that are not 0, described; empty
// when every one is.
std::string counters_off_preset(const Result& r);
}  // namespace dulmet_test
