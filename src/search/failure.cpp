#include "search/failure.h"

#include <cstdio>

#include "hooks/errorstream.h"

namespace dulmet {
namespace {
Failure pending = Failure::none;
}

void note_failure(Failure f) {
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

void report_unallocated_release(const char* name) {
  char text[128];
  std::snprintf(text, sizeof text, "Attempt to DEALLOCATE unallocated '%s'\n", name);
  write_error_stream(text);
}
}  // namespace dulmet
