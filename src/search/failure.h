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

// Runs `body`, turning any exception into a noted failure.
template <class Body>
void at_c_boundary(Body&& body) noexcept {
  try {
    body();
  } catch (const SearchAborted&) {
    note_failure(Failure::aborted);
  } catch (const AllocationError& e) {
    report_allocation_error(e.bytes, e.where);
    note_failure(Failure::memory);
  } catch (const SizeOverflowError& e) {
    report_size_overflow(e.where);
    note_failure(Failure::memory);
  } catch (const std::bad_alloc&) {
    report_allocation_error(0, "search scratch");
    note_failure(Failure::memory);
  } catch (...) {
    note_failure(Failure::internal);
  }
}
}  // namespace dulmet
