// The headless backend's own interface, for the capture tool and for tests: programmatic setup in
// place of the environment, the scenario parser, and access to the frames it was given.
//
// At init it reads QUILLBROOK_SCENARIO, QUILLBROOK_MAX_FRAMES and QUILLBROOK_WAV from the kit's
// settings; configure() can stand in for each. The scenario grammar, the trace's lines and the faults
// are written once, in the README ("Scenarios and traces").
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/backend.h"
#include "services/faults.h"

namespace kit::headless {

// Programmatic setup; takes effect at the next init. An unset field falls back to the environment.
struct HeadlessConfig {
    std::optional<std::string> scenario;          // scenario text, instead of QUILLBROOK_SCENARIO's file
    std::string scenarioName = "(configured)";    // the name its error messages give
    // A tool's own lines, read as if they stood before and after the scenario (its first answers, its
    // clock) but with names and line numbers of their own, so that errors name the user's lines.
    std::string firstLines, lastLines;
    std::optional<int> maxFrames;                 // instead of QUILLBROOK_MAX_FRAMES
    std::optional<std::string> wavPath;           // instead of QUILLBROOK_WAV ("" for none)
    bool keepFrames = false;                      // keep a copy of every frame for lastFrame()
    std::optional<std::uint32_t> clockStart;      // these two win over the scenario's clock command
    std::optional<std::uint32_t> clockStep;
};
void configure(const HeadlessConfig& config);

// A run that cannot end by itself (no frame for many turns of its loop, or a program that ignores
// every close request) is ended with exit code 3, one that cannot start as asked (a scenario in
// error) with exit code 2; the hook (null: none) is called first with the reason, so that a tool
// can remove what it was making and say why.
void setStopHook(void (*hook)(const char* why));

// A scenario is a few lines; one this large is a mistake (or a device that reads without end).
inline constexpr std::size_t maxScenarioBytes = 4u << 20;

// ---- the scenario ----------------------------------------------------------------------------------

enum class ActionKind { Key, RightClick, Close, Minimise, Restore, Resize, Move, LoseSurfaces, Capture, Rename };

struct Action {
    int frame = 0;  // due once this many frames have been presented
    ActionKind kind = ActionKind::Close;
    int x = 0, y = 0;    // rclick, move
    int w = 0, h = 0;    // resize
    int vk = 0;          // key
    bool alt = false;    // key
    std::string file;    // capture; rename: from
    std::string target;  // rename: to
    std::string text;    // the action as written, for the trace
    int line = 0;
};

enum class DialogAnswerKind { Ok, Cancel, Choose };
struct DialogAnswer {
    DialogAnswerKind kind = DialogAnswerKind::Cancel;
    std::string device;  // Choose: part of a device's key or name, any case
    std::string mode;    // Choose: a mode exactly as listed, e.g. 640x480x16
    bool windowed = false;
};

struct FaultSpec {
    Fault fault = Fault::Enumeration;
    std::string argument;  // no-resource:NAME
    std::int32_t code = 0;
    int count = 1;
};

struct Scenario {
    bool clockGiven = false;
    std::uint32_t clockStart = 60000;
    std::uint32_t clockStep = 16;
    std::vector<Action> actions;        // in delivery order: by frame, then as written
    std::vector<DialogAnswer> dialogs;  // consumed in order by the device dialog
    std::vector<unsigned> menus;        // consumed in order by the popup menu; 0 for none
    std::vector<FaultSpec> faults;
};

// Parses scenario text. Returns "" on success, else "scenario NAME:LINE: message".
std::string parseScenario(std::string_view text, const std::string& name, Scenario* out);

// Several texts read as one scenario, in order, each with its own name and line numbers.
struct ScenarioText {
    std::string_view text;
    std::string name;
};
std::string parseScenarios(const std::vector<ScenarioText>& texts, Scenario* out);

// ---- what the backend was given ----------------------------------------------------------------------

// A copy of the last presented frame (compact rows), or null before the first. Copies are kept only
// while a scenario's capture is still to come, or always with keepFrames.
const Frame* lastFrame();
// Writes a frame as an 8-bit RGB PNG; RGB565 is widened by bit replication. False with errno set
// when any write or the close fails (the file may then be cut short).
bool writePng(const Frame& frame, const char* path);
// Writes the PNG whole or not at all: under a temporary name beside it, renamed when complete. An
// existing path that is not a regular file (a device, a folder) is refused. False with the reason.
bool savePng(const Frame& frame, const std::string& path, std::string* reason);
int presentedFrames();
// Called with every presented frame (valid only during the call); null to stop.
void setFrameSink(void (*sink)(const Frame& frame, void* user), void* user);

// The native window as the kit last set it.
struct WindowState {
    bool exists = false;
    bool shown = false;
    bool minimised = false;
    bool fullScreen = false;
    int x = 0, y = 0, w = 0, h = 0;  // client area
    int fullW = 0, fullH = 0;        // full-screen frame size
    bool cursorVisible = true;
    std::string title;
};
WindowState windowState();

}  // namespace kit::headless
