// What tests and benchmarks change in the library for the life of a
// scope: the acceleration switches, and faults planted in the searches that
// run without counters. No search includes this header: a search only
// reads the switches and the faults.
#pragma once

#include "search/accelerations.h"
#include "search/fault_injection.h"

namespace dulmet {
// Replaces the switches every later search reads.
void replace_accelerations(const Accelerations& a);

// Sets the switches for the life of the scope, then restores the previous ones.
class AccelerationScope {
 public:
  explicit AccelerationScope(const Accelerations& a) : saved_(accelerations()) {
    replace_accelerations(a);
  }
  ~AccelerationScope() { replace_accelerations(saved_); }
  AccelerationScope(const AccelerationScope&) = delete;
  AccelerationScope& operator=(const AccelerationScope&) = delete;

 private:
  Accelerations saved_;
};

// Every acceleration off: the literal recursions answer.
inline Accelerations literal_only() { return {false, false, false, 0}; }

// Plants faults for the life of the scope, then restores the previous ones.
class PlantedFaultScope {
 public:
  explicit PlantedFaultScope(const PlantedFaults& f) : saved_(planted_faults()) {
    planted_faults() = f;
  }
  ~PlantedFaultScope() { planted_faults() = saved_; }
  PlantedFaultScope(const PlantedFaultScope&) = delete;
  PlantedFaultScope& operator=(const PlantedFaultScope&) = delete;

 private:
  PlantedFaults saved_;
};
}  // namespace dulmet
