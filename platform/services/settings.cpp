// The QUILLBROOK_* variables, read in one place.
#include "services/settings.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kitres.h"
#include "services/files.h"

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

bool outputsSpareInputs() {
    const Settings& s = settings();
    const struct {
        const char* variable;
        std::string path;
    } outputs[] = {{"QUILLBROOK_TRACE", s.trace == "-" ? std::string() : s.trace}, {"QUILLBROOK_WAV", s.wav}};
    std::vector<std::string> inputs(kitDataFiles, kitDataFiles + kitDataFileCount);
    if (!s.scenario.empty()) inputs.push_back(s.scenario);
    for (const auto& output : outputs) {
        if (output.path.empty()) continue;
        for (const std::string& input : inputs) {
            if (!sameFile(output.path, input)) continue;
            std::fprintf(stderr, "quillbrook: %s=%s would write over the input %s; choose another file\n",
                         output.variable, output.path.c_str(), input.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace kit
