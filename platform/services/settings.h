// The kit's QUILLBROOK_* variables, read together once when the kit starts, so that no setting
// changes in the middle of a run and nothing reads the environment on a frequent path.
#pragma once
#include <string>
#include <string_view>

namespace kit {

struct Settings {
    std::string backend;    // QUILLBROOK_BACKEND: sdl, headless or (browser build) web; "" for unset
    std::string trace;      // QUILLBROOK_TRACE: a file, or - for standard error ("" for none)
    bool debug = false;     // QUILLBROOK_DEBUG=1 (or yes, true, on): the debug output goes to standard error
    bool hardware = false;  // QUILLBROOK_HARDWARE=1: the simulated hardware device is offered
    std::string scenario;   // QUILLBROOK_SCENARIO: the headless scenario file
    std::string maxFrames;  // QUILLBROOK_MAX_FRAMES: the headless frame limit, as written
    std::string wav;        // QUILLBROOK_WAV: where the headless backend records the audio
};

// The settings, read at the first call if the kit's start has not read them yet.
const Settings& settings();
// Reads the environment again: at the kit's start, and for tests that change it.
void readSettings();

// False, with one line on standard error naming both, when the trace or the WAV would be written over
// one of the run's inputs (the scenario or a data file of the program, kitDataFiles, which it would
// destroy before it is read) or over each other.
bool outputsSpareInputs();

// Decimal or 0x hex, optionally negative, with nothing else in the word (no blank, no plus sign):
// the one reading of a number for the settings and the scenario alike.
bool parseNumber(std::string_view word, long long* value);

}  // namespace kit
