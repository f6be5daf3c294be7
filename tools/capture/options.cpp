// The command line of quillbrook-capture: every option checked before anything runs, so that a
// mistake costs one message and no files.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "tools/capture/capture.h"
#include "win32/usage.h"

namespace capture {
namespace {

// The display modes that the kit's devices offer.
constexpr struct {
    int w, h;
} displaySizes[] = {{640, 480}, {800, 600}, {1024, 768}};

// A whole decimal number within [low, high].
bool number(std::string_view text, long long low, long long high, long long* out) {
    // The 12-character cap keeps the value at or below 999999999999, so the loop below cannot
    // overflow; leading zeros count towards it. Empty text is refused here because the loop would
    // otherwise take it as 0.
    if (text.empty() || text.size() > 12) return false;
    long long value = 0;
    for (char c : text) {
        // Signs, spaces and dots end here too, so a negative number is refused whatever the range.
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    // On failure *out keeps what the caller put there.
    if (value < low || value > high) return false;
    *out = value;
    return true;
}

// Small enough for an int, so the casts of frame counts below lose nothing.
constexpr long long maxFrames = 100000000;

// Its result is false every time, so a check can end in "return fail(...)" or read "ok = test ||
// fail(...)".
bool fail(std::string* error, const std::string& message) {
    *error = message;
    return false;
}

bool parseSize(std::string_view text, Options* o, std::string* error) {
    const std::size_t x = text.find('x');
    long long w = 0, h = 0;
    // Without an 'x' the && stops before either substr is taken. In "640x480x32" the second part
    // is "480x32", which number() refuses.
    const bool shaped = x != std::string_view::npos && number(text.substr(0, x), 1, 100000, &w) &&
                        number(text.substr(x + 1), 1, 100000, &h);
    for (const auto& size : displaySizes) {
        // Both numbers must come from the same row: 640x600 is refused although each of them is
        // listed somewhere.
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
    // Keeps stepMs() exact: 40 gives steps of 25 ms, while 30 leaves a remainder of 10 and is
    // refused. The lower bound of 1 above also keeps a division by zero out of here.
    if (1000 % fps != 0)
        return fail(error, "--fps " + std::string(text) +
                               ": the clock advances whole milliseconds per frame, so the rate must divide 1000"
                               " (e.g. 10, 20, 25, 40 or 50)");
    o->fps = static_cast<int>(fps);
    return true;
}

// S seconds as the nearest whole number of frames: a decimal number of up to three places, e.g. "10", "2.5".
bool parseSeconds(const std::string& text, Options* o, std::string* error) {
    // Works in whole milliseconds to avoid floating point. "2.5" at 25 fps: s is 2, ms goes from 5
    // to 500, totalMs is 2500, and (62500 + 500) / 1000 gives 63 frames, the half frame rounded
    // up.
    const std::size_t dot = text.find('.');
    std::string whole = text.substr(0, dot), part = dot == std::string::npos ? "" : text.substr(dot + 1);
    long long s = 0, ms = 0;
    // "10" passes without a dot, but "10." and ".5" do not: a dot needs digits on both sides. The
    // loop after this pads the fraction to three places, so that "5" means 500 ms and "05" means
    // 50.
    const bool shaped = number(whole, 0, 10000000, &s) && part.size() <= 3 &&
                        (part.empty() ? dot == std::string::npos : number(part, 0, 999, &ms));
    while (part.size() < 3 && shaped) part += '0', ms *= 10;
    const long long totalMs = s * 1000 + ms;
    // Adding 500 rounds to the nearest frame. The floor of 1 lets a very short length still record
    // something: 0.001 s at 25 fps would otherwise come to 0 frames.
    const long long frames = std::max((totalMs * o->fps + 500) / 1000, 1LL);
    // Judged only after the arithmetic, which is harmless for misshapen text because number()
    // leaves its outputs at 0. A length of zero is refused here as well, before the floor of 1
    // could turn it into a frame.
    if (!shaped || totalMs == 0) return fail(error, "--seconds " + text + ": not a length in seconds such as 10 or 2.5");
    // The seconds alone do not bound the frames: 10000000 s passes number(), but at 25 fps it
    // makes 250000000 frames.
    if (frames > maxFrames) return fail(error, "--seconds " + text + ": too long");
    o->frames = static_cast<int>(frames);
    return true;
}

// music.wav counts its bytes in 32 bits; a longer recording is refused now rather than after it ran.
bool fitsInWav(const Options* o, std::string* error) {
    // Needs the final frame count and rate, so it can run only once the whole command line is
    // read.
    const std::uint64_t ms = std::uint64_t(o->frames) * o->stepMs();
    // Four bytes per sample frame: two channels of 16 bits. One cycle at 25 fps is 220400 ms,
    // hence 9719640 sample frames and 38878560 bytes.
    const std::uint64_t bytes = std::uint64_t(musicRate) * ms / 1000 * 4;
    // The RIFF size field of a plain PCM WAV counts 36 header bytes besides the samples, so they
    // come off the 32-bit limit.
    if (bytes <= 0xFFFFFFFFull - 36) return true;
    // Whole seconds, used for the message only: 24347, shown as 6 h 45 min.
    const std::uint64_t longest = (0xFFFFFFFFull - 36) / 4 / musicRate;
    char message[200];
    std::snprintf(message, sizeof message,
                  "%d frames at %d fps are %llu h %02llu min of music, more than a WAV file holds (%llu h %02llu min at"
                  " 44.1 kHz); record less or add --no-audio",
                  o->frames, o->fps, (unsigned long long)(ms / 3600000), (unsigned long long)(ms / 60000 % 60),
                  (unsigned long long)(longest / 3600), (unsigned long long)(longest / 60 % 60));
    return fail(error, message);
}

// The recorder is the intro's and has its version: the kit prints it as the intro does, and the
// process ends there, before anything runs.
[[noreturn]] void answerVersion() {
    // Writable arrays, because the argument list is of char* and string literals are const; it
    // ends in a null pointer as a real argv does.
    char name[] = "quillbrook-capture", version[] = "--version";
    char* args[] = {name, version, nullptr};
    int code = 1;
    kit::answerCommandLine(2, args, &code);
    std::exit(code);
}

}  // namespace

// Looks only at the name, never at the file. *kind is set only when the result is true.
bool videoKind(const std::string& path, VideoKind* kind) {
    const std::size_t dot = path.rfind('.');
    // A slash after the last dot means that the dot belongs to a folder, as in "clips.v2/intro",
    // so the file has no extension.
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return false;
    std::string ext = path.substr(dot + 1);
    // The cast to unsigned char matters: tolower is undefined for the negative values that a plain
    // char can hold.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "mp4") *kind = VideoKind::Mp4;
    else if (ext == "webm") *kind = VideoKind::Webm;
    else if (ext == "webp") *kind = VideoKind::Webp;
    else return false;
    return true;
}

// Defaults, display modes and the cycle's length are written out here by hand; a change to
// Options, displaySizes or cycleFrames has to be made in this text too.
const char* usageText() {
    return R"(usage: quillbrook-capture (--frames N | --seconds S | --cycle) [--video FILE] [--out DIR] [options]

Runs the intro on the headless backend with a virtual clock and records it, frame by frame: as a
video with its music (--video), as PNG files with the music as music.wav (--out), or both. Picture
and music are in step from the first frame to the last. Two runs with the same options give the
same frames and music.

How long:
  --frames N         frames to record (the intro's clock advances 1000/fps ms per frame)
  --seconds S        the same as a time, e.g. 10 or 2.5
  --cycle            exactly one cycle of what the intro shows: the four text pages and the empty
                     fifth position, 5510 frames (3 min 40 s at 25 fps)
Where to (without any of these: --out out):
  --video FILE       FILE.mp4 (H.264 and AAC) or FILE.webm (VP9 and Opus), encoded as it runs
  --out DIR          every frame as DIR/frame-000001.png, ... and the music as DIR/music.wav; DIR is
                     replaced as a whole at the end, so it must hold nothing but a recording
  --preview FILE     FILE.webp: a small animated picture of the first 6 seconds, at half size
A recording appears only once it is whole: the old one stays until then. A second capture into
the same place refuses while one runs. Ctrl+C stops the recording early and keeps what was
recorded up to then, finished and playable.

What:
  --fps F            frames per second of the recording, a divisor of 1000 (default 25)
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
  --every K          keep only every K-th frame (frames 1, 1+K, 1+2K, ... numbered 1, 2, 3, ...);
                     the music still covers every frame, so the recording runs at fps/K
  --no-audio         record no music
  --help             this text
  --version          the version, which is the intro's

A video keeps the size of its first frame; frames of other sizes (a scenario that resizes the
window) are scaled to it. The intro reads Pelmora.dat and Brimvale2.mod from the current folder
or, where they are not there, from the folder of this program (installed: the package's, through
~/.cache/quillbrook); relative paths in a scenario are taken from that folder. Set
QUILLBROOK_TRACE=FILE (or -) for the headless backend's trace.

Examples:
  quillbrook-capture --seconds 10 --video intro.mp4
  quillbrook-capture --cycle --video intro.webm
  quillbrook-capture --frames 250 --out frames/ --video intro.mp4
)";
}

// Reads from left to right and writes into *o as it goes, so after an Error *o may be partly
// filled. The first mistake ends the parsing. A repeated option such as --fps takes its last
// value.
Parsed parseOptions(int argc, char** argv, Options* o, std::string* error) {
    // Counts uses, not kinds: "--frames 10 --frames 20" is refused too.
    int lengths = 0;  // of --frames, --seconds and --cycle
    // Kept as text until the loop is over, because the frame count depends on --fps, which may
    // come later: "--seconds 10 --fps 50" must give 500 frames, not 250.
    std::string seconds;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") return Parsed::Help;
        if (arg == "--version") answerVersion();
        if (arg == "--windowed") {
            o->windowed = true;
            continue;
        }
        if (arg == "--no-audio") {
            o->audio = false;
            continue;
        }
        if (arg == "--cycle") {
            o->frames = cycleFrames;
            ++lengths;
            continue;
        }
        // The rest take a value: "--name value" or "--name=value".
        std::string_view name = arg, value;
        // Splits at the first '=', so a value may contain others: "--out=a=b" names the folder
        // "a=b".
        const std::size_t eq = arg.find('=');
        if (eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        // Must agree with the chain of names below: a name missing here is refused as unknown, and
        // one listed only here would be accepted and do nothing.
        static constexpr const char* valued[] = {"--frames", "--fps",      "--out",   "--size",     "--depth",
                                                 "--scenario", "--start-ms", "--every", "--video",
                                                 "--seconds", "--preview"};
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
            // Takes the next argument whatever it looks like, even one that starts with dashes,
            // and moves i on so that it is not read as an option.
            value = argv[++i];
        }
        long long n = 0;
        // The branches below store their value even when the check failed; the test after the
        // chain then returns Error, so it is not used.
        bool ok = true;
        if (name == "--frames") {
            ok = number(value, 1, maxFrames, &n) || fail(error, "--frames " + std::string(value) + ": not a frame count");
            o->frames = static_cast<int>(n);
            ++lengths;
        } else if (name == "--seconds") {
            seconds = std::string(value);
            ++lengths;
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
            // The upper bound stays below 2^32, so the cast keeps the value.
            ok = number(value, 0, 4000000000LL, &n) || fail(error, "--start-ms " + std::string(value) + ": not a time in ms");
            o->startMs = static_cast<std::uint32_t>(n);
        } else if (name == "--every") {
            ok = number(value, 1, 1000000, &n) || fail(error, "--every " + std::string(value) + ": not a count");
            o->every = static_cast<int>(n);
        } else if (name == "--video") {
            VideoKind kind;
            // videoKind runs first, so kind is read only once it has been set. A .webp name is
            // refused here, since that kind belongs to --preview.
            ok = (videoKind(std::string(value), &kind) && kind != VideoKind::Webp) ||
                 fail(error, "--video " + std::string(value) + ": name a .mp4 or .webm file");
            o->video = std::string(value);
        } else if (name == "--preview") {
            VideoKind kind;
            ok = (videoKind(std::string(value), &kind) && kind == VideoKind::Webp) ||
                 fail(error, "--preview " + std::string(value) + ": name a .webp file");
            o->preview = std::string(value);
        }
        if (!ok) return Parsed::Error;
    }
    if (lengths != 1) {
        *error = lengths == 0 ? "say how long: --frames N, --seconds S or --cycle" : "give one of --frames, --seconds and --cycle";
        return Parsed::Error;
    }
    if (!seconds.empty() && !parseSeconds(seconds, o, error)) return Parsed::Error;
    // The default folder applies only when no target was named; --preview alone therefore writes
    // no PNG frames.
    if (o->outDir.empty() && o->video.empty() && o->preview.empty()) o->outDir = "out";
    if (o->audio && !fitsInWav(o, error)) return Parsed::Error;
    return Parsed::Run;
}

}  // namespace capture
