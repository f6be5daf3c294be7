// The debug output, when QUILLBROOK_DEBUG (read with the other settings) asks for it.
#include "services/debug.h"
#include "services/settings.h"

#include <cstdarg>
#include <cstdio>

namespace kit {

bool debugEnabled() { return settings().debug; }

void debugLine(const char* format, ...) {
    if (!debugEnabled()) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

}  // namespace kit
