// The sound library's error codes and their texts. Codes are small positive numbers so that a
// headless scenario can inject any of them (`fail sound-init 2`); 0 means no error.
#pragma once
#include <cstdint>

namespace sound {

enum Error : std::int32_t {
    errOK = 0,
    errUndefined = 1,
    errOutOfMemory = 2,
    errSoundDevice = 3,
    errStartup = 4,
    errNotStarted = 5,
    errNotInitialised = 6,
    errLoadModule = 7,
    errBadModule = 8,
    errLast = errBadModule,
};

// The readable text of a code; "Unknown error" for any code outside the table.
const char* errorText(std::int32_t code);
// Whether the code is one of the table's.
bool isLibraryError(std::int32_t code);

}  // namespace sound
