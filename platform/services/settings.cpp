// The QUILLBROOK_* variables, read in one place.
#include "services/settings.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kitres.h"
#include "services/files.h"

namespace kit {
namespace {

Settings current;
// Set at the end of readSettings, so settings() reads the environment itself only when nothing has
// done so before.
bool read = false;

// An unset variable and an empty one both come back as "", since getenv's null cannot go into a
// string.
std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// A switch is on only when it says so: 0, no, false, off or nothing leave it off.
bool switchedOn(const char* name) {
    std::string value = variable(name);
    for (char& c : value) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return value == "1" || value == "yes" || value == "true" || value == "on";
}

}  // namespace

// The reference is to the one shared object, so a later readSettings changes what earlier callers
// see through it.
const Settings& settings() {
    if (!read) readSettings();
    return current;
}

void readSettings() {
    current.backend = variable("QUILLBROOK_BACKEND");
    current.trace = variable("QUILLBROOK_TRACE");
    current.debug = switchedOn("QUILLBROOK_DEBUG");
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
    // The empty tests are needed: sameFile resolves an empty path to the current folder, so two
    // unset outputs would count as the same file.
    if (!outputs[0].path.empty() && !outputs[1].path.empty() && sameFile(outputs[0].path, outputs[1].path)) {
        std::fprintf(stderr, "quillbrook: QUILLBROOK_TRACE=%s and QUILLBROOK_WAV=%s are the same file; choose another file\n",
                     outputs[0].path.c_str(), outputs[1].path.c_str());
        return false;
    }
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

// On false *value is left untouched. "-0x1F" loses its sign and prefix, then gathers 1 and 1 * 16
// + 15 = 31, giving -31.
bool parseNumber(std::string_view word, long long* value) {
    bool negative = false;
    if (!word.empty() && word[0] == '-') {
        negative = true;
        word.remove_prefix(1);
    }
    int base = 10;
    // A bare "0x" is too short to match, stays decimal and is refused at the x.
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        base = 16;
        word.remove_prefix(2);
    }
    // Sign and prefix are already gone, so the limit counts digits alone, leading zeros included;
    // sixteen cannot overflow the unsigned result in either base.
    if (word.empty() || word.size() > 16) return false;
    // Sixteen hex digits fill 64 bits: gather them unsigned and refuse what a long long cannot hold.
    unsigned long long result = 0;
    for (char c : word) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return false;
        result = result * base + digit;
    }
    // Checked before the sign is applied, so negating cannot overflow; -0x8000000000000000 is
    // therefore refused too.
    if (result > static_cast<unsigned long long>(LLONG_MAX)) return false;
    *value = negative ? -static_cast<long long>(result) : static_cast<long long>(result);
    return true;
}

}  // namespace kit
