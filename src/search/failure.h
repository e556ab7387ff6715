// Failures inside a call unwind to the nearest C boundary, are reported on
// the host's error stream and are remembered until the driver collects them.
// No exception ever crosses into the host.
#pragma once
#include <cstddef>
#include <new>

#include "search/abort.h"

namespace dulmet {
// aborted: the host asked the search to stop (search/abort.h).
enum class Failure { none, memory, internal, aborted };

// Thrown when memory for `bytes` bytes cannot be had at `where`.
struct AllocationError : std::bad_alloc {
  AllocationError(std::size_t b, const char* w) : bytes(b), where(w) {}
  std::size_t bytes;
  const char* where;
};

// Thrown when the byte count of an array cannot be represented.
struct SizeOverflowError {
  const char* where;
};

void note_failure(Failure f);
Failure take_failure();  // the first failure since the last take; clears it

void report_allocation_error(std::size_t bytes, const char* where);
void report_size_overflow(const char* where);
void report_unallocated_release(const char* name);
void report_internal_error(const char* what, const char* where);

// Reports the exception being handled on the error stream and returns the
// failure it stands for; `where` names the place for an exception that
// carries none. Call only from inside a catch block.
Failure report_exception(const char* where) noexcept;

// The status a call ends with after a failure; 0 for none.
int failure_status(Failure f);

// Runs `body`, turning any exception into a reported and noted failure.
template <class Body>
void at_c_boundary(Body&& body, const char* where = "search") noexcept {
  try {
    body();
  } catch (const SearchAborted&) {
    note_failure(Failure::aborted);
  } catch (...) {
    note_failure(report_exception(where));
  }
}

// Runs `body` as one call through an exported entry: the status of the
// failure it ended with, or 0 when it ended without one.
template <class Body>
int failure_status_of(Body&& body, const char* where) noexcept {
  take_failure();  // a failure an earlier outside call left is not this call's
  at_c_boundary(body, where);
  return failure_status(take_failure());
}
}  // namespace dulmet
