// quillbrook-capture: runs the real intro on the headless backend, with the device dialog answered,
// the virtual clock stepping 1000/fps ms per frame and a frame limit, and records what it presents
// and plays: into a video file, as PNG files and a WAV file, or both.
#include <algorithm>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <vector>

#include "backend/backend.h"
#include "backend/headless/headless.h"
#include "services/files.h"
#include "services/trace.h"
#include "tools/capture/capture.h"

namespace {

namespace fs = std::filesystem;
constexpr int traceFailedExit = 4;  // as the intro's own
using capture::Options;
using capture::Place;
using capture::Recording;

void say(const std::string& message) { std::fprintf(stderr, "quillbrook-capture: %s\n", message.c_str()); }

// The places asked for, and those of them that this run holds.
struct Places {
    Place out, video, preview;
    std::vector<Place*> held;
};

// What a failed run leaves: each place as it was.
std::string leftAsItWas(const std::vector<Place*>& places) {
    std::vector<std::string> names;
    for (const Place* p : places)
        if (p->existed) names.push_back(p->shown);
    if (names.empty()) return "; nothing was written";
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return "; nothing was kept (" + list + (names.size() == 1 ? " is" : " are") + " as before)";
}

// Discards every place held; the lock is not held while anything is said (a message may wait).
void discardAll(const std::vector<Place*>& held) {
    const auto hold = capture::placesLocked();
    for (Place* p : held) capture::placeDiscard(p);
}

int giveUp(Places& places, const std::string& message) {
    discardAll(places.held);
    say(message + leftAsItWas(places.held));
    return 1;
}

// 0 to run; otherwise the exit code, after --help's text or the mistake.
int readOptions(int argc, char** argv, Options* o) {
    std::string error;
    switch (capture::parseOptions(argc, argv, o, &error)) {
        case capture::Parsed::Help:
            errno = 0;
            if (std::fputs(capture::usageText(), stdout) < 0 || std::fflush(stdout) != 0) {
                say(std::string("cannot write to standard output: ") + std::strerror(errno != 0 ? errno : EIO));
                return 1;
            }
            return -1;
        case capture::Parsed::Error: say(error + " (see --help)"); return 2;
        case capture::Parsed::Run: break;
    }
    return 0;
}

// The user's scenario, checked before anything is written.
bool readUserScenario(const Options& o, std::string* text) {
    if (o.scenarioFile.empty()) return true;
    std::string reason;
    if (!kit::readFile(o.scenarioFile, text, kit::headless::maxScenarioBytes, &reason)) {
        say("cannot read the scenario " + o.scenarioFile + ": " + reason);
        return false;
    }
    const std::string error = kit::headless::parseScenario(*text, o.scenarioFile, nullptr);
    if (!error.empty()) say(error);
    return error.empty();
}

// Where a name leads: its folders resolved through any links, its last part as written (the
// recording replaces a link there rather than follow it).
fs::path resolvedPlace(const std::string& name) {
    std::error_code ec;
    fs::path path = fs::absolute(name, ec).lexically_normal();
    if (path.filename().empty()) path = path.parent_path();  // "out/"
    const fs::path folder = fs::weakly_canonical(path.parent_path(), ec);
    return ec ? path : folder / path.filename();
}

// Whether `name` is `folder` or lies inside it, through links or not.
bool within(const std::string& name, const std::string& folder) {
    const fs::path inside = resolvedPlace(name).lexically_relative(resolvedPlace(folder));
    return !inside.empty() && inside.native().rfind("..", 0) != 0;
}

// Takes every place asked for, or none.
bool openPlaces(const Options& o, Places* places) {
    places->out.shown = o.outDir;
    places->out.folder = true;
    places->video.shown = o.video;
    places->preview.shown = o.preview;
    for (Place* p : {&places->video, &places->preview}) {
        if (o.outDir.empty() || p->shown.empty() || !within(p->shown, o.outDir)) continue;
        say(p->shown + " lies inside the frames folder " + o.outDir + ", which is replaced as a whole; put it elsewhere");
        return false;
    }
    std::string error;
    for (Place* p : {&places->out, &places->video, &places->preview}) {
        if (p->shown.empty()) continue;
        if (!capture::placeOpen(p, &error)) {
            discardAll(places->held);
            say(error);
            return false;
        }
        places->held.push_back(p);
    }
    return true;
}

// The intro reads its data files from the current folder; where they are not there, it runs in the
// folder of this program, beside which the build puts them, or, installed, with the package's.
void enterDataFolder() {
    auto hasData = [](const fs::path& dir) {
        std::error_code ec;
        return fs::exists(dir / "Pelmora.dat", ec) || fs::exists(dir / "Brimvale2.mod", ec);
    };
    if (hasData(".")) return;
    std::error_code ec;
    const fs::path exeDir = fs::read_symlink("/proc/self/exe", ec).parent_path();
    if (!ec && hasData(exeDir) && chdir(exeDir.c_str()) == 0) return;
#ifdef QUILL_DATA_FROM_BINDIR
    // Installed, the data files lie in the package's data folder, read-only; the intro runs in a
    // folder of the user's own with them (run_folder.cpp).
    const fs::path installed = exeDir / QUILL_DATA_FROM_BINDIR;
    if (!ec && hasData(installed)) {
        const std::string run = capture::userRunFolder(installed);
        if (!run.empty() && chdir(run.c_str()) == 0) return;
        if (chdir(installed.c_str()) == 0) return;
    }
#endif
    say("warning: Pelmora.dat and Brimvale2.mod are not in the current folder: the intro runs without its text"
        " and music");
}

// Names the user gave relative to the folder they are in keep meaning that folder after the tool
// has moved to its data folder.
void anchorToHere(const char* variable) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0' || std::strcmp(value, "-") == 0 || *value == '/') return;
    std::error_code ec;
    const fs::path absolute = fs::absolute(value, ec);
    if (!ec) setenv(variable, absolute.c_str(), 1);
}

void prepareRecording(const Options& o, Places& places, Recording* r) {
    r->options = &o;
    r->out = o.outDir.empty() ? nullptr : &places.out;
    r->video = o.video.empty() ? nullptr : &places.video;
    r->preview = o.preview.empty() ? nullptr : &places.preview;
    const bool wantWav = o.audio && (r->out != nullptr || r->video != nullptr);
    r->wavPath = wantWav ? (r->out != nullptr ? places.out.staging : places.video.staging) + "/music.wav" : "";
    r->musicLimit = std::uint64_t(capture::musicRate) * o.frames * o.stepMs() / 1000;
    r->previewEvery = std::max(1, (2 * o.fps / o.every + 12) / 25);  // about 12.5 frames a second
}

// What a run that the backend ends (an intro that stops making frames) must take away first.
struct Ending {
    Recording* recording = nullptr;
    std::vector<Place*>* places = nullptr;
} ending;

void onStop(const char* why) {
    if (ending.places == nullptr) return;
    std::string error;
    if (ending.recording != nullptr && ending.recording->out != nullptr) capture::writerFinish(&error);
    capture::progressEnd();
    discardAll(*ending.places);
    say(std::string(why) + leftAsItWas(*ending.places));
}

void configureBackend(const Options& o, const std::string& userScenario, Recording& r, Places& places) {
    kit::selectBackend("headless");
    kit::headless::HeadlessConfig config;
    // The tool's answer comes first, so that it answers the first device dialog; the clock comes last,
    // so that it wins over any in the user's scenario.
    config.firstLines = "dialog choose software " + capture::modeName(o) + (o.windowed ? " windowed\n" : " fullscreen\n");
    if (o.windowed) config.firstLines += "at 0 key alt+return\n";  // the first start is always full screen
    config.scenario = userScenario;
    config.scenarioName = o.scenarioFile.empty() ? "(none)" : o.scenarioFile;
    config.lastLines = "clock " + std::to_string(o.startMs) + " " + std::to_string(o.stepMs()) + "\n";
    config.maxFrames = o.frames;
    config.wavPath = r.wavPath;
    config.clockStart = o.startMs;
    config.clockStep = static_cast<std::uint32_t>(o.stepMs());
    kit::headless::configure(config);
    kit::headless::setFrameSink(capture::recordFrame, &r);
    ending = {&r, &places.held};
    kit::headless::setStopHook(onStop);
}

// The music trimmed to the frames, the rest of it into the video, every file finished and moved
// into place. False with *error.
bool finishRecording(const Options& o, Recording& r, Places& places, capture::Music* music, std::string* error) {
    const std::uint64_t ms = std::uint64_t(r.taken) * o.stepMs();
    if (!r.wavPath.empty() && !capture::finishWav(r.wavPath, ms, &music->present, &music->seconds, error)) return false;
    r.musicLimit = std::uint64_t(capture::musicRate) * ms / 1000;
    if (r.video != nullptr && (!capture::feedMusic(r, error) || !r.videoFile.finish(r.taken, error))) return false;
    if (r.preview != nullptr &&
        !r.previewFile.finish(std::int64_t(r.previewFile.frames()) * o.every * r.previewEvery, error))
        return false;
    const auto hold = capture::placesLocked();
    for (Place* p : places.held)
        if (!capture::placeCommit(p, error)) return false;
    places.held.clear();  // each holds its new recording now: an end at once leaves them so
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // A write past a file-size limit fails with EFBIG and is said as a full disk is; a write to a
    // closed pipe (standard error, standard output) fails with EPIPE and is said where it can be.
    std::signal(SIGXFSZ, SIG_IGN);
    if (struct sigaction now = {}; sigaction(SIGPIPE, nullptr, &now) == 0 && now.sa_handler == SIG_DFL)
        std::signal(SIGPIPE, SIG_IGN);
    Options o;
    if (const int code = readOptions(argc, argv, &o); code != 0) return std::max(code, 0);
    std::string userScenario;
    if (!readUserScenario(o, &userScenario)) return 1;

    // Interrupts from here on end the recording at the next frame and keep what it holds.
    capture::watchInterrupts();
    Places places;
    if (!openPlaces(o, &places)) return 1;
    capture::interruptPlaces(&places.held);
    anchorToHere("QUILLBROOK_TRACE");
    enterDataFolder();
    Recording r;
    prepareRecording(o, places, &r);
    configureBackend(o, userScenario, r, places);

    const auto started = std::chrono::steady_clock::now();
    capture::progressStart(o.frames);
    if (r.out != nullptr) capture::writerStart(places.out.staging);
    capture::interruptIntro(true);
    const int exitCode = capture::runIntro(argv[0]);
    capture::interruptIntro(false);
    kit::headless::setFrameSink(nullptr, nullptr);
    kit::headless::setStopHook(nullptr);
    std::string error;
    const bool framesWritten = r.out == nullptr || capture::writerFinish(&error);
    capture::progressEnd();
    if (!r.failure.empty()) return giveUp(places, r.failure);
    if (!framesWritten) return giveUp(places, error);
    const bool interrupted = capture::interruption() != 0 && r.taken < o.frames;
    if (r.kept == 0) {
        if (!interrupted)
            return giveUp(places, "the intro presented no frame (exit code " + std::to_string(exitCode) +
                                      "); QUILLBROOK_TRACE=- shows what it did");
        giveUp(places, "interrupted before the first frame");
        return 128 + capture::interruption();
    }
    if (r.taken < o.frames && !interrupted)
        say("warning: the intro ended after " + std::to_string(r.taken) + " of " + std::to_string(o.frames) + " frames");
    capture::Music music;
    if (!finishRecording(o, r, places, &music, &error)) return giveUp(places, error);

    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    for (const std::string& line : capture::summary(r, music, interrupted, wall)) say(line);
    if (kit::traceFailed())
        say("the trace that QUILLBROOK_TRACE asked for could not be written (see above); the recording is whole");
    if (interrupted) return 128 + capture::interruption();
    return kit::traceFailed() ? traceFailedExit : 0;
}
