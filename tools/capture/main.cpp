// quillbrook-capture: runs the real intro on the headless backend, with the device dialog answered,
// the virtual clock stepping 1000/fps ms per frame and a frame limit, and keeps what it presents
// as PNG files and what it plays as a WAV file.
#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "backend/backend.h"
#include "backend/headless/headless.h"
#include "services/files.h"
#include "tools/capture/capture.h"

namespace {

namespace fs = std::filesystem;
using capture::Options;

struct Recording {
    const Options* options = nullptr;
    int presented = 0;
    int written = 0;
    bool firstChecked = false;
    int width = 0, height = 0;  // of the last frame written
};

void say(const std::string& message) { std::fprintf(stderr, "quillbrook-capture: %s\n", message.c_str()); }

[[noreturn]] void giveUp(const std::string& message) {
    std::string ignored;
    capture::writerFinish(&ignored);  // what the workers hold is then written whole or removed
    capture::progressEnd();
    say(message);
    capture::removeTemporaries();
    std::fflush(stderr);
    std::_Exit(1);  // from inside the running program: its own clean-up must not run on half a state
}

std::string modeName(const Options& o) {
    return std::to_string(o.width) + "x" + std::to_string(o.height) + "x" + std::to_string(o.depth);
}

void onFrame(const kit::Frame& frame, void* user) {
    Recording& r = *static_cast<Recording*>(user);
    const Options& o = *r.options;
    if (++r.presented > o.frames) return;  // frames the program draws after its close request
    if (!r.firstChecked && !o.windowed) {
        // The dialog answer picks the mode; should the kit stop offering it, say so rather than
        // record something else.
        const int depth = frame.format == kit::PixelFormat::RGB565 ? 16 : 32;
        if (frame.width != o.width || frame.height != o.height || depth != o.depth)
            giveUp("the intro runs at " + std::to_string(frame.width) + "x" + std::to_string(frame.height) + "x" +
                   std::to_string(depth) + ", not at the mode asked for (" + modeName(o) + ")");
    }
    r.firstChecked = true;
    std::string error;
    if ((r.presented - 1) % o.every == 0) {
        if (!capture::writerQueue(frame, ++r.written, &error)) giveUp(error);
        r.width = frame.width;
        r.height = frame.height;
    }
    capture::progressUpdate(r.presented);
}


// The intro reads its data files from the current folder; where they are not there, it runs in the
// folder of this program, beside which the build puts them.
void enterDataFolder() {
    auto hasData = [](const fs::path& dir) {
        std::error_code ec;
        return fs::exists(dir / "Pelmora.dat", ec) || fs::exists(dir / "Brimvale2.mod", ec);
    };
    if (hasData(".")) return;
    std::error_code ec;
    const fs::path exeDir = fs::read_symlink("/proc/self/exe", ec).parent_path();
    if (!ec && hasData(exeDir) && chdir(exeDir.c_str()) == 0) return;
    say("warning: Pelmora.dat and Brimvale2.mod are not in the current folder: the intro runs without its text"
        " and music");
}

std::string seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", s);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    std::string error;
    switch (capture::parseOptions(argc, argv, &o, &error)) {
        case capture::Parsed::Help: std::fputs(capture::usageText(), stdout); return 0;
        case capture::Parsed::Error: say(error + " (see --help)"); return 2;
        case capture::Parsed::Run: break;
    }

    std::string userScenario;
    if (!o.scenarioFile.empty()) {
        errno = 0;
        if (!kit::readFile(o.scenarioFile, &userScenario)) {
            say("cannot read the scenario " + o.scenarioFile + ": " + (errno != 0 ? std::strerror(errno) : "read error"));
            return 1;
        }
        error = kit::headless::parseScenario(userScenario, o.scenarioFile, nullptr);
        if (!error.empty()) {
            say(error);
            return 1;
        }
    }
    if (!capture::prepareOutput(o.outDir, &error)) {
        say(error);
        return 1;
    }
    std::error_code ec;
    const std::string video = o.video.empty() ? "" : fs::absolute(o.video, ec).string();
    const std::string outDir = fs::path(capture::framePath(1)).parent_path().string();
    std::atexit(capture::removeTemporaries);
    capture::cleanUpOnSignals();
    enterDataFolder();

    // The tool's answer comes first, so that it answers the first device dialog; the clock comes last,
    // so that it wins over any in the user's scenario.
    std::string scenario = "dialog choose software " + modeName(o) + (o.windowed ? " windowed\n" : " fullscreen\n");
    if (o.windowed) scenario += "at 0 key alt+return\n";  // the first start is always full screen
    scenario += userScenario + "\n";
    scenario += "clock " + std::to_string(o.startMs) + " " + std::to_string(o.stepMs()) + "\n";

    kit::selectBackend("headless");
    kit::headless::HeadlessConfig config;
    config.scenario = scenario;
    config.scenarioName = o.scenarioFile.empty() ? "(capture)" : o.scenarioFile;
    config.maxFrames = o.frames;
    config.wavPath = o.audio ? capture::wavTempPath() : "";
    config.clockStart = o.startMs;
    config.clockStep = static_cast<std::uint32_t>(o.stepMs());
    kit::headless::configure(config);
    Recording recording;
    recording.options = &o;
    kit::headless::setFrameSink(onFrame, &recording);

    const auto started = std::chrono::steady_clock::now();
    capture::progressStart(o.frames);
    capture::writerStart();
    const int exitCode = capture::runIntro(argv[0]);
    kit::headless::setFrameSink(nullptr, nullptr);
    const bool framesWritten = capture::writerFinish(&error);
    capture::progressEnd();
    if (!framesWritten) {
        say(error);
        return 1;
    }

    if (recording.written == 0) {
        say("the intro presented no frame (exit code " + std::to_string(exitCode) +
            "); QUILLBROOK_TRACE=- shows what it did");
        return 1;
    }
    const int frames = std::min(recording.presented, o.frames);
    if (frames < o.frames)
        say("warning: the intro ended after " + std::to_string(frames) + " of " + std::to_string(o.frames) + " frames");
    bool music = false;
    double musicSeconds = 0;
    if (!capture::finishWav(std::uint64_t(frames) * o.stepMs(), &music, &musicSeconds, &error)) {
        say(error);
        return 1;
    }
    capture::removeStale(recording.written, music);

    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::string summary = "wrote " + std::to_string(recording.written) + " frames";
    if (o.every > 1) summary += " (every " + std::to_string(o.every) + ")";
    summary += " of " + std::to_string(recording.width) + "x" + std::to_string(recording.height) + " (" +
               seconds(frames * o.stepMs() / 1000.0) + " at " + std::to_string(o.fps) + " fps)";
    if (music) summary += " and music.wav (" + seconds(musicSeconds) + ")";
    else if (o.audio) summary += " (the intro played no music)";
    summary += " to " + o.outDir + " in " + seconds(wall);
    say(summary);

    if (!video.empty()) {
        const std::string rate = o.every == 1 ? std::to_string(o.fps) : std::to_string(o.fps) + "/" + std::to_string(o.every);
        if (!capture::makeVideo(outDir, rate, music, video, &error)) {
            say(error);
            return 1;
        }
        say("video: " + o.video);
    }
    return 0;
}
