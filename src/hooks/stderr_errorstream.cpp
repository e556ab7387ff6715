/*
 * Sends the text to standard error unchanged, adding no newline.
 */
#include <cstdio>

#include "hooks/errorstream.h"

namespace dulmet {
void write_error_stream(const char* text) { std::fputs(text, stderr); }
}  // namespace dulmet
