// The trace: one line per event the user would have seen or heard, for tests and tools to read back.
#pragma once
#include <string>
#include <string_view>

namespace kit {

// The trace (QUILLBROOK_TRACE=FILE, or - for standard error): one line per event.
bool traceEnabled();
void trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// True once a trace line (or the trace's file) could not be written: said once on standard error,
// no more lines written, and the run's exit status shows it.
bool traceFailed();
// Another output of the run (the recorded sound) could not be written whole: said where it happened,
// and the run's exit status shows it as it shows a failed trace.
void noteOutputFailed();
bool outputsFailed();
// A text with \n written as "\n" and quotes escaped, for trace lines.
std::string traceQuote(const char* text);
// A name as written (a file the scenario names) with control bytes and backslashes escaped as \xNN
// and \\: one trace line, and nothing a terminal would take for a command.
std::string traceName(std::string_view name);
// The file the trace goes to ("" for none or standard error), for the outputs that must not meet it.
std::string traceFileName();
// Redirects the trace (a file name, "-" for standard error, null or "" for none), in place of
// QUILLBROOK_TRACE; for tools and tests.
void setTraceOutput(const char* path);

}  // namespace kit
