// Rejection of requests that would make the library write outside the
// caller's arrays or return a corrupted result. Runs once, where the
// exported routine is entered, before any output is touched.
#pragma once

#include "search/request.h"

namespace dulmet {
// 0 when the request can be served, else a rejection status code.
int check_request(const Request& r);
}  // namespace dulmet
