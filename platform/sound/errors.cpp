/*
 * Turns the sound library's error numbers into fixed texts and tells its own codes from foreign
 * ones; both functions are stateless.
 */
#include "sound/errors.h"

namespace sound {

const char* errorText(std::int32_t code) {
    switch (code) {
        case errOK: return "OK";
        case errUndefined: return "Undefined error";
        case errOutOfMemory: return "Out of memory";
        case errSoundDevice: return "Sound device could not be initialised";
        case errStartup: return "Sound library could not be started";
        case errNotStarted: return "Sound library has not been started";
        case errNotInitialised: return "Sound library has not been initialised";
        case errLoadModule: return "Module file could not be loaded";
        case errBadModule: return "Invalid module handle";
    }
    return "Unknown error";
}

// A plain range test, which relies on the codes running without gaps from errOK to errLast; errOK
// itself counts.
bool isLibraryError(std::int32_t code) { return code >= errOK && code <= errLast; }

}  // namespace sound
