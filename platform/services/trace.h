// The trace: one line per event the user would have seen or heard, for tests and tools to read back.
#pragma once
#include <string>

namespace kit {

// The trace (QUILLBROOK_TRACE=FILE, or - for standard error): one line per event.
bool traceEnabled();
void trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// True once a trace line (or the trace's file) could not be written: said once on standard error,
// no more lines written, and the run's exit status shows it.
bool traceFailed();
// A text with \n written as "\n" and quotes escaped, for trace lines.
std::string traceQuote(const char* text);
// Redirects the trace (a file name, "-" for standard error, null or "" for none), in place of
// QUILLBROOK_TRACE; for tools and tests.
void setTraceOutput(const char* path);

}  // namespace kit
