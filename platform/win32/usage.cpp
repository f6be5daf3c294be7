// The command line's two questions: what is this (--help) and which one (--version). Anything else
// belongs to the program, which ignores it; an option the kit does not know is still pointed out, so
// that a mistyped --version does not start the intro without a word.
#include "win32/usage.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kit {

namespace {

const char kVersion[] = "quillbrook 1.0";

const char kUsage[] =
    "Usage: quillbrook [--help | --version]\n"
    "\n"
    "A small real-time graphics intro: a night harbour, a window of scrolling text, a glowing firework\n"
    "burst and tracker music. It starts with the device dialog, then runs full screen.\n"
    "\n"
    "Keys:\n"
    "  Enter        stop or resume the firework (the text keeps moving)\n"
    "  Space        while stopped, show the burst as it is now and hold it\n"
    "  Alt+Enter    switch between full screen and a window\n"
    "  F2           choose another device, display mode, or window/full screen\n"
    "  Esc, Alt+X   leave\n"
    "  right click  popup menu: Go/stop, Single step, Change device..., Exit\n"
    "\n"
    "Data files, read from the current directory:\n"
    "  Pelmora.dat    the text: four pages of eight rows of 22 characters\n"
    "  Brimvale2.mod  the music, a 4-channel ProTracker module\n"
    "\n"
    "Environment:\n"
    "  QUILLBROOK_BACKEND=sdl|headless  a real window (the default; needs a display), or none with a\n"
    "                                   virtual clock; the browser build runs on its own backend, web\n"
    "  QUILLBROOK_DEBUG=1               debug output on standard error\n"
    "  QUILLBROOK_HARDWARE=1            offer a simulated hardware 3D device as well\n"
    "  QUILLBROOK_TRACE=FILE            a line per event (- for standard error)\n"
    "  QUILLBROOK_SCENARIO=FILE         headless: input and answers to prompts, one command a line\n"
    "  QUILLBROOK_MAX_FRAMES=N          headless: end after N frames (default 3600)\n"
    "  QUILLBROOK_WAV=FILE              headless: write the music as a WAV file\n"
    "\n"
    "Without a display, quillbrook-capture records the intro as a video, as PNG frames with a WAV file,\n"
    "or both.\n";

}  // namespace

bool answerCommandLine(int argc, char** argv, int* exitCode) {
    bool unknownSeen = false;  // one line is enough
    for (int i = 1; i < argc && argv[i]; ++i) {
        const char* text = nullptr;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) text = kUsage;
        else if (std::strcmp(argv[i], "--version") == 0) text = kVersion;
        if (!text) {
            if (argv[i][0] == '-' && !unknownSeen) {
                std::fprintf(stderr, "quillbrook: unknown option %s (ignored); see quillbrook --help\n", argv[i]);
                unknownSeen = true;
            }
            continue;
        }
        errno = 0;
        bool written = std::fputs(text, stdout) >= 0;
        if (text == kVersion) written = written && std::fputc('\n', stdout) != EOF;
        written = std::fflush(stdout) == 0 && written;
        // An answer that did not reach its reader (a full disk, a closed pipe) is no success.
        if (!written)
            std::fprintf(stderr, "quillbrook: cannot write to standard output: %s\n",
                         std::strerror(errno != 0 ? errno : EIO));
        *exitCode = written ? 0 : 1;
        return true;
    }
    return false;
}

}  // namespace kit
