// Injected platform failures, so that tests and scenarios reach the program's error paths.
#pragma once
#include <cstdint>
#include <string>

namespace kit {

// Injected platform failures (headless scenarios: `fail WHAT [CODE] [COUNT]`). takeFault returns
// true and the code when a failure of that name is pending, and uses up one of its occurrences.
void addFault(const std::string& what, std::int32_t code, int count);
bool takeFault(const char* what, std::int32_t* code);
bool faultPending(const char* what);
void clearFaults();

}  // namespace kit
