// The one way tests and benchmarks change the searches: for the life of a
// scope they install seams (search/seams.h) with other acceleration switches
// or planted faults. No search includes this header.
#pragma once

#include "search/seams.h"

namespace dulmet {
// Makes every later search read `seams` (null: the defaults).
void install_seams(Seams* seams);

// The seams the scopes below change, installed while any of them lives.
inline Seams& scoped_seams() {
  static Seams seams;
  return seams;
}

// The faults the searches planted in a scope and how many decisions they
// took on them.
inline PlantedFaults& planted_faults() { return scoped_seams().faults; }

// Sets one part of the scoped seams for the life of the scope, then
// restores it and what was installed before.
template <typename Part, Part Seams::*member>
class SeamScope {
 public:
  explicit SeamScope(const Part& part)
      : saved_(scoped_seams().*member), installed_before_(installed_seams()) {
    scoped_seams().*member = part;
    install_seams(&scoped_seams());
  }
  ~SeamScope() {
    scoped_seams().*member = saved_;
    install_seams(installed_before_);
  }
  SeamScope(const SeamScope&) = delete;
  SeamScope& operator=(const SeamScope&) = delete;

 private:
  Part saved_;
  Seams* installed_before_;
};

using AccelerationScope = SeamScope<Accelerations, &Seams::accelerations>;
using PlantedFaultScope = SeamScope<PlantedFaults, &Seams::faults>;

// Every acceleration off: the literal recursions answer.
inline Accelerations literal_only() { return {false, false, false, 0}; }
}  // namespace dulmet
