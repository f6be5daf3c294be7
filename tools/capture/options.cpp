// The command line of quillbrook-capture: every option checked before anything runs, so that a
// mistake costs one message and no files.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "tools/capture/capture.h"

namespace capture {
namespace {

// The display modes that the kit's devices offer.
constexpr struct {
    int w, h;
} displaySizes[] = {{640, 480}, {800, 600}, {1024, 768}};

// A whole decimal number within [low, high].
bool number(std::string_view text, long long low, long long high, long long* out) {
    if (text.empty() || text.size() > 12) return false;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high) return false;
    *out = value;
    return true;
}

bool fail(std::string* error, const std::string& message) {
    *error = message;
    return false;
}

bool parseSize(std::string_view text, Options* o, std::string* error) {
    const std::size_t x = text.find('x');
    long long w = 0, h = 0;
    const bool shaped = x != std::string_view::npos && number(text.substr(0, x), 1, 100000, &w) &&
                        number(text.substr(x + 1), 1, 100000, &h);
    for (const auto& size : displaySizes) {
        if (shaped && size.w == w && size.h == h) {
            o->width = size.w;
            o->height = size.h;
            return true;
        }
    }
    return fail(error, "--size " + std::string(text) + ": not a display mode; choose 640x480, 800x600 or 1024x768");
}

bool parseFps(std::string_view text, Options* o, std::string* error) {
    long long fps = 0;
    if (!number(text, 1, 1000, &fps)) return fail(error, "--fps " + std::string(text) + ": not a frame rate from 1 to 1000");
    if (1000 % fps != 0)
        return fail(error, "--fps " + std::string(text) +
                               ": the clock advances whole milliseconds per frame, so the rate must divide 1000"
                               " (e.g. 10, 20, 25, 40 or 50)");
    o->fps = static_cast<int>(fps);
    return true;
}

}  // namespace

const char* usageText() {
    return R"(usage: quillbrook-capture --frames N [options]

Runs the intro on the headless backend with a virtual clock and records it: every frame as a PNG
file (frame-000001.png, frame-000002.png, ...) and the music as music.wav, in step with the frames
so that a video made from them at the chosen rate is in sync. Two runs with the same options give
the same bytes.

  --frames N         frames to record (the intro's clock advances 1000/fps ms per frame)
  --fps F            frames per second of the recording, a divisor of 1000 (default 25)
  --out DIR          output folder, created if missing (default out); frame files and music.wav
                     left there by an earlier recording are replaced
  --size WxH         display mode: 640x480 (default), 800x600 or 1024x768
  --depth D          bits per pixel of the display mode: 32 (default) or 16
  --windowed         run in a window instead of full screen: the intro always starts full screen,
                     so Alt+Enter is pressed before the first frame; the frames then have the client
                     size of a 640x480 window (624x441) unless the scenario resizes it
  --scenario FILE    a headless scenario with more input (keys, clicks, menus, ...); its clock is
                     replaced by the one these options give, and the device dialog's first
                     answer is the tool's own
  --start-ms MS      what the intro's clock reads at the first frame (default 60000; the first
                     burst starts about 1 s in)
  --every K          write only every K-th frame (frames 1, 1+K, 1+2K, ... numbered 1, 2, 3, ...);
                     the music still covers every frame, so a video runs at fps/K
  --no-audio         record no music.wav
  --video FILE.mp4   also make a video with ffmpeg (H.264 and AAC), if ffmpeg is installed
  --help             this text

The intro reads Pelmora.dat and Brimvale2.mod from the current folder or, where they are not there,
from the folder of this program; relative paths in a scenario are taken from that folder. Set
QUILLBROOK_TRACE=FILE (or -) for the headless backend's trace of the run.

Example:
  quillbrook-capture --frames 250 --fps 25 --out out/ --video intro.mp4
)";
}

Parsed parseOptions(int argc, char** argv, Options* o, std::string* error) {
    bool framesGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") return Parsed::Help;
        if (arg == "--windowed") {
            o->windowed = true;
            continue;
        }
        if (arg == "--no-audio") {
            o->audio = false;
            continue;
        }
        // The rest take a value: "--name value" or "--name=value".
        std::string_view name = arg, value;
        const std::size_t eq = arg.find('=');
        if (eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        static constexpr const char* valued[] = {"--frames", "--fps",      "--out",   "--size",     "--depth",
                                                 "--scenario", "--start-ms", "--every", "--video"};
        bool known = false;
        for (const char* v : valued) known = known || name == v;
        if (!known) {
            *error = "unknown option '" + std::string(arg) + "'";
            return Parsed::Error;
        }
        if (eq == std::string_view::npos) {
            if (i + 1 >= argc) {
                *error = std::string(name) + " needs a value";
                return Parsed::Error;
            }
            value = argv[++i];
        }
        long long n = 0;
        bool ok = true;
        if (name == "--frames") {
            ok = number(value, 1, 100000000, &n) || fail(error, "--frames " + std::string(value) + ": not a frame count");
            o->frames = static_cast<int>(n);
            framesGiven = ok;
        } else if (name == "--fps") {
            ok = parseFps(value, o, error);
        } else if (name == "--out") {
            ok = !value.empty() || fail(error, "--out needs a folder");
            o->outDir = std::string(value);
        } else if (name == "--size") {
            ok = parseSize(value, o, error);
        } else if (name == "--depth") {
            ok = (number(value, 16, 32, &n) && (n == 16 || n == 32)) ||
                 fail(error, "--depth " + std::string(value) + ": choose 16 or 32");
            o->depth = static_cast<int>(n);
        } else if (name == "--scenario") {
            ok = !value.empty() || fail(error, "--scenario needs a file");
            o->scenarioFile = std::string(value);
        } else if (name == "--start-ms") {
            ok = number(value, 0, 4000000000LL, &n) || fail(error, "--start-ms " + std::string(value) + ": not a time in ms");
            o->startMs = static_cast<std::uint32_t>(n);
        } else if (name == "--every") {
            ok = number(value, 1, 1000000, &n) || fail(error, "--every " + std::string(value) + ": not a count");
            o->every = static_cast<int>(n);
        } else if (name == "--video") {
            ok = !value.empty() || fail(error, "--video needs a file name");
            o->video = std::string(value);
        }
        if (!ok) return Parsed::Error;
    }
    if (!framesGiven) {
        *error = "--frames N is required";
        return Parsed::Error;
    }
    return Parsed::Run;
}

}  // namespace capture
