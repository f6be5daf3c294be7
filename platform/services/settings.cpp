// The QUILLBROOK_* variables, read in one place.
#include "services/settings.h"

#include <cstdlib>

namespace kit {
namespace {

Settings current;
bool read = false;

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

const Settings& settings() {
    if (!read) readSettings();
    return current;
}

void readSettings() {
    current.backend = variable("QUILLBROOK_BACKEND");
    current.trace = variable("QUILLBROOK_TRACE");
    current.debug = std::getenv("QUILLBROOK_DEBUG") != nullptr;
    current.hardware = variable("QUILLBROOK_HARDWARE") == "1";
    current.scenario = variable("QUILLBROOK_SCENARIO");
    current.maxFrames = variable("QUILLBROOK_MAX_FRAMES");
    current.wav = variable("QUILLBROOK_WAV");
    read = true;
}

}  // namespace kit
