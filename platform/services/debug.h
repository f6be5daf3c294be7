// The kit's debug output: standard error, and only when QUILLBROOK_DEBUG is set, so that a
// normal run stays quiet the way a program without a debugger attached does.
#pragma once

namespace kit {

bool debugEnabled();
// One line (a newline is added) to standard error when debugging is on.
void debugLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kit
