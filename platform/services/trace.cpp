// The trace: one line per event the user would have seen or heard, for tests to read back.
// Opened on first use from QUILLBROOK_TRACE (the settings); every line is flushed so that a crash loses nothing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "services/settings.h"
#include "services/trace.h"


namespace kit {
namespace {

std::mutex traceMutex;
std::FILE* traceFile = nullptr;
std::string tracePath;
bool ownsFile = false;
bool decided = false;
bool failed = false;
bool otherFailed = false;

// A trace that cannot be written is said once; the rest of the run writes none, and its exit
// status shows it (traceFailed).
void failLocked(int error) {
    std::fprintf(stderr, "quillbrook: cannot write the trace to %s: %s\n", tracePath.c_str(), std::strerror(error));
    if (ownsFile) std::fclose(traceFile);
    traceFile = nullptr;
    ownsFile = false;
    failed = true;
}

void openLocked(const char* path) {
    if (ownsFile) std::fclose(traceFile);
    traceFile = nullptr;
    ownsFile = false;
    failed = false;
    if (path == nullptr || *path == '\0') return;
    tracePath = path;
    if (std::strcmp(path, "-") == 0) {
        traceFile = stderr;
        return;
    }
    // Opened without waiting: a pipe that no one reads would hold the run before it starts.
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return failLocked(errno);
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || (traceFile = fdopen(fd, "w")) == nullptr) {
        const int error = errno;
        close(fd);
        return failLocked(error);
    }
    ownsFile = true;
}

void decideLocked() {
    if (decided) return;
    decided = true;
    openLocked(settings().trace.c_str());
}

}  // namespace

bool traceEnabled() {
    std::lock_guard<std::mutex> hold(traceMutex);
    decideLocked();
    return traceFile != nullptr;
}

void trace(const char* format, ...) {
    std::lock_guard<std::mutex> hold(traceMutex);
    decideLocked();
    if (traceFile == nullptr) return;
    va_list args;
    va_start(args, format);
    errno = 0;
    bool ok = std::vfprintf(traceFile, format, args) >= 0;
    va_end(args);
    ok = ok && std::fputc('\n', traceFile) != EOF;
    ok = ok && std::fflush(traceFile) == 0;
    if (!ok) failLocked(errno != 0 ? errno : EIO);
}

bool traceFailed() {
    std::lock_guard<std::mutex> hold(traceMutex);
    return failed;
}

void noteOutputFailed() {
    std::lock_guard<std::mutex> hold(traceMutex);
    otherFailed = true;
}

bool outputsFailed() {
    std::lock_guard<std::mutex> hold(traceMutex);
    return failed || otherFailed;
}

void setTraceOutput(const char* path) {
    std::lock_guard<std::mutex> hold(traceMutex);
    decided = true;
    openLocked(path);
}

std::string traceFileName() {
    std::lock_guard<std::mutex> hold(traceMutex);
    decideLocked();
    return traceFile != nullptr && ownsFile ? tracePath : std::string();
}

std::string traceName(std::string_view name) {
    std::string shown;
    for (const char ch : name) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c >= 0x7F || c == '\\') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, c == '\\' ? "\\\\" : "\\x%02X", c);
            shown += escaped;
        } else {
            shown += ch;
        }
    }
    return shown;
}

std::string traceQuote(const char* text) {
    std::string quoted;
    if (text == nullptr) return quoted;
    for (const char* p = text; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        switch (c) {
            case '\\': quoted += "\\\\"; break;
            case '"': quoted += "\\\""; break;
            case '\n': quoted += "\\n"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
                    quoted += escaped;
                } else {
                    quoted += static_cast<char>(c);
                }
        }
    }
    return quoted;
}

}  // namespace kit
