// Rejection of requests that would make the library write outside the
// caller's arrays or return a corrupted result. Runs once, where the
// exported routine is entered, before any output is touched.
#pragma once

#include "search/failure.h"
#include "search/request.h"

namespace dulmet {
// 0 when the request can be served, else a rejection status code.
int check_request(const Request& r);

// What every exported routine does: the request `build()` makes from its
// arguments, checked, then `serve(r)` when it passes; a rejection, or a
// failure anywhere (in building the request as well), leaves its code in
// *status.
template <class Build, class Serve>
void serve_checked(const char* routine, int* status, Build&& build, Serve&& serve) {
  const int failed = failure_status_of(
      [&] {
        const Request r = build();
        if (int code = check_request(r))
          *status = code;
        else
          serve(r);
      },
      routine);
  if (failed) *status = failed;
}
}  // namespace dulmet
