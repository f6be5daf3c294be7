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
#include <memory>
#include <unistd.h>
#include <vector>

#include "backend/backend.h"
#include "backend/headless/headless.h"
#include "services/files.h"
#include "tools/capture/capture.h"

namespace {

namespace fs = std::filesystem;
using capture::Options;

volatile std::sig_atomic_t interruptedBy = 0;

void onSignal(int sig) {
    interruptedBy = sig;
    std::signal(sig, SIG_DFL);  // a second one ends the process at once
}

constexpr int previewMs = 6000;  // what the preview shows: the first seconds
constexpr int previewScale = 2;

struct Recording {
    const Options* options = nullptr;
    capture::Place* out = nullptr;  // these three: null when not asked for
    capture::Place* video = nullptr;
    capture::Place* preview = nullptr;
    capture::VideoFile videoFile, previewFile;
    std::string wavPath;  // where the backend records the music
    std::unique_ptr<capture::WavReader> music;
    std::uint64_t musicLimit = 0;  // sample frames that the frames asked for last
    int previewEvery = 1;          // of the frames kept
    int taken = 0;                 // presented frames recorded
    int kept = 0;                  // of them, written (every K-th)
    bool stopped = false;
    std::string failure;
    std::vector<std::pair<std::string, int>> sizes;  // each frame size written, with its count, in order
};

void say(const std::string& message) { std::fprintf(stderr, "quillbrook-capture: %s\n", message.c_str()); }

std::string sizeName(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

std::string modeName(const Options& o) { return sizeName(o.width, o.height) + "x" + std::to_string(o.depth); }

// Ends the recording at this frame: the intro is asked to close and later frames are not taken.
void stop(Recording& r, const std::string& failure) {
    if (r.failure.empty()) r.failure = failure;
    r.stopped = true;
    capture::requestClose();
}

bool feedMusic(Recording& r, std::string* error) {
    if (!r.music) return true;
    std::vector<std::int16_t> samples;
    return r.music->read(r.musicLimit, &samples, error) &&
           r.videoFile.music(samples.data(), static_cast<int>(samples.size() / 2), error);
}

bool keepFrame(Recording& r, const kit::Frame& frame, std::string* error) {
    const Options& o = *r.options;
    ++r.kept;
    const std::string size = sizeName(frame.width, frame.height);
    auto known = std::find_if(r.sizes.begin(), r.sizes.end(), [&](const auto& s) { return s.first == size; });
    if (known == r.sizes.end()) r.sizes.emplace_back(size, 1);
    else ++known->second;
    if (r.out != nullptr && !capture::writerQueue(frame, r.kept, error)) return false;
    if (r.video != nullptr) {
        if (r.kept == 1) {
            // The music's file exists from the moment the intro opens its sound, before its first frame.
            std::error_code ec;
            capture::VideoSettings settings;
            capture::videoKind(r.video->target, &settings.kind);
            settings.rate = o.fps;
            settings.per = o.every;
            settings.audio = o.audio && fs::exists(r.wavPath, ec);
            r.videoFile.start(r.video->work(), r.video->shown, settings);
            if (settings.audio) r.music = std::make_unique<capture::WavReader>(r.wavPath);
        }
        if (!r.videoFile.frame(frame, error) || !feedMusic(r, error)) return false;
    }
    if (r.preview != nullptr && std::int64_t(r.kept - 1) * o.every * o.stepMs() < previewMs &&
        (r.kept - 1) % r.previewEvery == 0) {
        if (r.kept == 1) {
            capture::VideoSettings settings;
            settings.kind = capture::VideoKind::Webp;
            settings.rate = o.fps;
            settings.per = o.every * r.previewEvery;
            settings.audio = false;
            settings.scaleDown = previewScale;
            r.previewFile.start(r.preview->work(), r.preview->shown, settings);
        }
        if (!r.previewFile.frame(frame, error)) return false;
    }
    return true;
}

void onFrame(const kit::Frame& frame, void* user) {
    Recording& r = *static_cast<Recording*>(user);
    const Options& o = *r.options;
    if (r.stopped) return;  // frames the program draws after its close request
    if (interruptedBy != 0) return stop(r, "");
    if (++r.taken == 1 && !o.windowed) {
        // The dialog answer picks the mode; should the kit stop offering it, say so rather than
        // record something else.
        const int depth = frame.format == kit::PixelFormat::RGB565 ? 16 : 32;
        if (frame.width != o.width || frame.height != o.height || depth != o.depth)
            return stop(r, "the intro runs at " + sizeName(frame.width, frame.height) + "x" + std::to_string(depth) +
                               ", not at the mode asked for (" + modeName(o) + ")");
    }
    std::string error;
    if ((r.taken - 1) % o.every == 0 && !keepFrame(r, frame, &error)) return stop(r, error);
    capture::progressUpdate(r.taken);
    if (r.taken == o.frames) r.stopped = true;  // the backend closes the intro after this frame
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

std::string seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", s);
    return text;
}

std::string bytes(const std::string& path) {
    std::error_code ec;
    const double size = double(fs::file_size(path, ec));
    char text[32];
    if (size >= 1e6) std::snprintf(text, sizeof text, "%.1f MB", size / 1e6);
    else std::snprintf(text, sizeof text, "%.0f KB", size / 1e3);
    return text;
}

// "640x480", or "5 of 624x441, 5 of 800x600" when the size changed.
std::string sizesText(const Recording& r) {
    if (r.sizes.size() == 1) return r.sizes[0].first;
    std::string text;
    for (const auto& [size, count] : r.sizes) text += (text.empty() ? "" : ", ") + std::to_string(count) + " of " + size;
    return text;
}

// What a failed run leaves: each place as it was.
std::string leftAsItWas(const std::vector<capture::Place*>& places) {
    std::vector<std::string> names;
    for (const capture::Place* p : places)
        if (p->existed) names.push_back(p->shown);
    if (names.empty()) return "; nothing was written";
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return "; nothing was kept (" + list + (names.size() == 1 ? " is" : " are") + " as before)";
}

// What a run that the backend ends (an intro that stops making frames) must take away first.
struct Ending {
    Recording* recording = nullptr;
    std::vector<capture::Place*>* places = nullptr;
} ending;

void onStop(const char* why) {
    if (ending.places == nullptr) return;
    std::string error;
    if (ending.recording != nullptr && ending.recording->out != nullptr) capture::writerFinish(&error);
    capture::progressEnd();
    for (capture::Place* p : *ending.places) capture::placeDiscard(p);
    say(std::string(why) + leftAsItWas(*ending.places));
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

}  // namespace

int main(int argc, char** argv) {
    // A write past a file-size limit fails with EFBIG and is said as a full disk is.
    std::signal(SIGXFSZ, SIG_IGN);
    Options o;
    std::string error;
    switch (capture::parseOptions(argc, argv, &o, &error)) {
        case capture::Parsed::Help:
            errno = 0;
            if (std::fputs(capture::usageText(), stdout) < 0 || std::fflush(stdout) != 0) {
                say(std::string("cannot write to standard output: ") + std::strerror(errno != 0 ? errno : EIO));
                return 1;
            }
            return 0;
        case capture::Parsed::Error: say(error + " (see --help)"); return 2;
        case capture::Parsed::Run: break;
    }

    std::string userScenario;
    if (!o.scenarioFile.empty()) {
        std::string reason;
        if (!kit::readFile(o.scenarioFile, &userScenario, kit::headless::maxScenarioBytes, &reason)) {
            say("cannot read the scenario " + o.scenarioFile + ": " + reason);
            return 1;
        }
        error = kit::headless::parseScenario(userScenario, o.scenarioFile, nullptr);
        if (!error.empty()) {
            say(error);
            return 1;
        }
    }

    // Interrupts from here on end the recording at the next frame and keep what it holds.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, onSignal);
    capture::Place out, video, preview;
    out.shown = o.outDir;
    out.folder = true;
    video.shown = o.video;
    preview.shown = o.preview;
    std::vector<capture::Place*> places;
    for (capture::Place* p : {&video, &preview}) {
        std::error_code ec;
        const auto inside = fs::absolute(p->shown, ec).lexically_normal().lexically_relative(fs::absolute(o.outDir, ec).lexically_normal());
        if (!o.outDir.empty() && !p->shown.empty() && !inside.empty() && inside.native().rfind("..", 0) != 0) {
            say(p->shown + " lies inside the frames folder " + o.outDir + ", which is replaced as a whole; put it elsewhere");
            return 1;
        }
    }
    for (capture::Place* p : {&out, &video, &preview}) {
        if (p->shown.empty()) continue;
        if (!capture::placeOpen(p, &error)) {
            for (capture::Place* q : places) capture::placeDiscard(q);
            say(error);
            return 1;
        }
        places.push_back(p);
    }
    auto giveUp = [&](const std::string& message) {
        for (capture::Place* p : places) capture::placeDiscard(p);
        say(message + leftAsItWas(places));
        return 1;
    };
    anchorToHere("QUILLBROOK_TRACE");
    enterDataFolder();

    Recording r;
    r.options = &o;
    r.out = o.outDir.empty() ? nullptr : &out;
    r.video = o.video.empty() ? nullptr : &video;
    r.preview = o.preview.empty() ? nullptr : &preview;
    const bool wantWav = o.audio && (r.out != nullptr || r.video != nullptr);
    r.wavPath = wantWav ? (r.out != nullptr ? out.staging : video.staging) + "/music.wav" : "";
    r.musicLimit = std::uint64_t(capture::musicRate) * o.frames * o.stepMs() / 1000;
    r.previewEvery = std::max(1, (2 * o.fps / o.every + 12) / 25);  // about 12.5 frames a second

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
    config.wavPath = r.wavPath;
    config.clockStart = o.startMs;
    config.clockStep = static_cast<std::uint32_t>(o.stepMs());
    kit::headless::configure(config);
    kit::headless::setFrameSink(onFrame, &r);
    ending = {&r, &places};
    kit::headless::setStopHook(onStop);

    const auto started = std::chrono::steady_clock::now();
    capture::progressStart(o.frames);
    if (r.out != nullptr) capture::writerStart(out.staging);
    const int exitCode = capture::runIntro(argv[0]);
    kit::headless::setFrameSink(nullptr, nullptr);
    kit::headless::setStopHook(nullptr);
    const bool framesWritten = r.out == nullptr || capture::writerFinish(&error);
    capture::progressEnd();
    if (!r.failure.empty()) return giveUp(r.failure);
    if (!framesWritten) return giveUp(error);
    const bool interrupted = interruptedBy != 0 && r.taken < o.frames;
    if (r.kept == 0) {
        if (interrupted) {
            giveUp("interrupted before the first frame");
            return 128 + interruptedBy;
        }
        return giveUp("the intro presented no frame (exit code " + std::to_string(exitCode) +
                      "); QUILLBROOK_TRACE=- shows what it did");
    }
    const int frames = r.taken;
    if (frames < o.frames && !interrupted)
        say("warning: the intro ended after " + std::to_string(frames) + " of " + std::to_string(o.frames) + " frames");

    // The music: trimmed to the frames, then the rest of it into the video, which is then finished.
    bool music = false;
    double musicSeconds = 0;
    const std::uint64_t ms = std::uint64_t(frames) * o.stepMs();
    if (!r.wavPath.empty() && !capture::finishWav(r.wavPath, ms, &music, &musicSeconds, &error)) return giveUp(error);
    r.musicLimit = std::uint64_t(capture::musicRate) * ms / 1000;
    if (r.video != nullptr && (!feedMusic(r, &error) || !r.videoFile.finish(frames, &error))) return giveUp(error);
    if (r.preview != nullptr && !r.previewFile.finish(std::int64_t(r.previewFile.frames()) * o.every * r.previewEvery, &error)) return giveUp(error);
    for (capture::Place* p : places)
        if (!capture::placeCommit(p, &error)) return giveUp(error);

    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const std::string length = seconds(ms / 1000.0) + " at " + std::to_string(o.fps) + " fps";
    std::vector<std::string> lines;
    if (interrupted)
        lines.push_back("interrupted at frame " + std::to_string(frames + 1) + " of " + std::to_string(o.frames) +
                        ": kept the first " + std::to_string(frames) + " frames (" + seconds(ms / 1000.0) + "), finished");
    if (r.out != nullptr) {
        std::string line = "wrote " + std::to_string(r.kept) + " frames";
        if (o.every > 1) line += " (every " + std::to_string(o.every) + ")";
        line += (r.sizes.size() == 1 ? " of " : " (") + sizesText(r) + (r.sizes.size() == 1 ? "" : ")") + " (" + length + ")";
        if (music) line += " and music.wav (" + seconds(musicSeconds) + ")";
        else if (o.audio) line += " (the intro played no music)";
        lines.push_back(line + " to " + o.outDir);
    }
    if (r.video != nullptr) {
        std::string line = "wrote " + o.video + ": " + std::to_string(r.videoFile.frames()) + " frames of " +
                           sizeName(r.videoFile.width(), r.videoFile.height());
        if (r.sizes.size() > 1) line += " (" + sizesText(r) + ", scaled to the first)";
        line += std::string(" (") + length + ", " + r.videoFile.codecs() + ", " + bytes(video.target) + ")";
        if (!music && o.audio) line += " without music: the intro played none";
        lines.push_back(line);
    }
    if (r.preview != nullptr)
        lines.push_back("wrote " + o.preview + ": " + std::to_string(r.previewFile.frames()) + " frames of " +
                        sizeName(r.previewFile.width(), r.previewFile.height()) + " (" + bytes(preview.target) + ")");
    lines.back() += " in " + seconds(wall);
    for (const std::string& line : lines) say(line);
    return interrupted ? 128 + interruptedBy : 0;
}
