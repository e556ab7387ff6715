/*
 * Turns failures into a message on the error stream, one remembered value and finally a status
 * code. An exception caught at a boundary goes through report_exception, whose result note_failure
 * keeps in the shared `pending` until take_failure collects it and failure_status maps it to a
 * code.
 */
#include "search/failure.h"

#include <cstdio>
#include <exception>

#include "hooks/errorstream.h"
#include "search/status_codes.h"

namespace dulmet {
namespace {
Failure pending = Failure::none;
}

void note_failure(Failure f) {
  // The first failure wins: memory noted before aborted stays memory.
  if (pending == Failure::none) pending = f;
}

Failure take_failure() {
  Failure f = pending;
  pending = Failure::none;
  return f;
}

void report_allocation_error(std::size_t bytes, const char* where) {
  char text[256];
  std::snprintf(text, sizeof text, "Error allocating %llu bytes\n  at: %s\n",
                static_cast<unsigned long long>(bytes), where);
  write_error_stream(text);
}

void report_size_overflow(const char* where) {
  char text[256];
  std::snprintf(text, sizeof text,
                "Integer overflow when calculating the amount of memory to allocate\n  at: %s\n",
                where);
  write_error_stream(text);
}

void report_internal_error(const char* what, const char* where) {
  char text[384];
  std::snprintf(text, sizeof text, "Internal error: %s\n  at: %s\n", what, where);
  write_error_stream(text);
}

Failure report_exception(const char* where) noexcept {
  try {
    // Rethrows the exception in flight so the handlers can sort it by type. AllocationError must
    // come before its base std::bad_alloc, or its byte count and place would be lost.
    throw;
  } catch (const AllocationError& e) {
    report_allocation_error(e.bytes, e.where);
  } catch (const SizeOverflowError& e) {
    report_size_overflow(e.where);
  } catch (const std::bad_alloc&) {
    // A plain bad_alloc carries no size, so the message says 0 bytes.
    report_allocation_error(0, where);
  } catch (const std::exception& e) {
    report_internal_error(e.what(), where);
    return Failure::internal;
  } catch (...) {
    report_internal_error("an exception of unknown type", where);
    return Failure::internal;
  }
  return Failure::memory;
}

int failure_status(Failure f) {
  switch (f) {
    case Failure::none: return 0;
    case Failure::memory: return kFailMemory;
    case Failure::internal: return kFailInternal;
    case Failure::aborted: return kStopAborted;
  }
  // Reached only by a value outside the enumerators.
  return kFailInternal;
}

void report_unallocated_release(const char* name) {
  char text[128];
  std::snprintf(text, sizeof text, "Attempt to DEALLOCATE unallocated '%s'\n", name);
  write_error_stream(text);
}
}  // namespace dulmet
