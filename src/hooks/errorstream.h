// The host's error stream. The R build writes through R's own stream; the
// stand-alone build writes to the process's standard error.
#pragma once

namespace dulmet {
void write_error_stream(const char* text);
}
