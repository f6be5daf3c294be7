// Whether QUILLBROOK_DEBUG asks for the debug output; decided once, the environment being fixed.
#include "services/debug.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace kit {

bool debugEnabled() {
    static const bool enabled = std::getenv("QUILLBROOK_DEBUG") != nullptr;
    return enabled;
}

void debugLine(const char* format, ...) {
    if (!debugEnabled()) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

}  // namespace kit
