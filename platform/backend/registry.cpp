// The registry of backends: which exist in this build, which one runs (forced by a tool, named by
// QUILLBROOK_BACKEND, or else the first available in the table, which needs a display where it is sdl),
// and the defaults of the slots a backend leaves empty. A new backend is one row of `registry` and one
// backend folder in CMakeLists.txt (quill_backend), which defines QUILL_BACKEND_<NAME> for this file.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#include <unistd.h>

#include "backend/backend.h"
#include "services/settings.h"

namespace kit {
namespace {

std::atomic<const Backend*> chosen{nullptr};

bool isSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// Every backend the kit knows, the build's default first among those available: a backend whose
// folder this build does not compile has no table (the web build has no SDL; native builds no page).
struct Entry {
    const char* name;
    const Backend& (*table)();  // null: not in this build
};
constexpr Entry registry[] = {
#ifdef QUILL_BACKEND_WEB
    {"web", webBackend},
#else
    {"web", nullptr},
#endif
#ifdef QUILL_BACKEND_SDL
    {"sdl", sdlBackend},
#else
    {"sdl", nullptr},
#endif
    {"headless", headlessBackend},
    {"null", nullBackend},
};

std::string availableNames() {
    std::string names;
    for (const Entry& e : registry) {
        if (e.table == nullptr) continue;
        if (!names.empty()) names += ", ";
        names += e.name;
    }
    return names;
}

const Entry& byName(const char* name, const char* where) {
    for (const Entry& e : registry)
        if (name != nullptr && std::strcmp(name, e.name) == 0 && e.table != nullptr) return e;
    std::fprintf(stderr, "quillbrook: unknown backend \"%s\"%s: use %s\n", name ? name : "", where,
                 availableNames().c_str());
    std::exit(2);
}

const Entry& buildDefault() {
    for (const Entry& e : registry)
        if (e.table != nullptr) return e;
    std::abort();  // headless is in every build
}

// A window needs a display. Without one SDL would fall back to its invisible offscreen driver and the
// first prompt would wait for ever, so say so and stop. SDL_VIDEODRIVER names a driver on purpose
// (tests run on the offscreen one).
void requireDisplay() {
    if (isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("SDL_VIDEODRIVER")) return;
    exitWithoutDisplay("no display found (DISPLAY and WAYLAND_DISPLAY are unset)");
}

// The defaults of the slots that a backend may leave null.
bool started() { return true; }
void nothing() {}
bool windowMade(const char*, int, int, int, int) { return true; }
void noIcon(const std::uint32_t*, int) {}
void noGeometry(int, int, int, int) {}
void noShow(bool) {}
void noFullScreen(bool, int, int) {}
void noBorders(int* left, int* top, int* right, int* bottom) {
    for (int* side : {left, top, right, bottom})
        if (side != nullptr) *side = 0;
}
void vgaDesktop(int* w, int* h) {
    if (w != nullptr) *w = 640;
    if (h != nullptr) *h = 480;
}
int trueColour() { return 32; }
void noCursor(bool) {}
void closedAtOnce(const char*, const char*, unsigned) {}
unsigned noChoice(const std::vector<MenuItem>&, int, int) { return 0; }
bool cancelled(const char*, const std::vector<DialogDriver>&, DialogChoice*) { return false; }
// A machine without sound plays to a silent output that never asks for samples, as a sound library's
// no-sound device does: the music "plays" and the intro runs on. (Refusing the stream instead would
// be the sound library's initialisation failing, which ends the intro.)
bool silentOutput(int, AudioPull, void*) { return true; }
void noMinimumSize(int, int) {}

template <class Slot>
void fill(Slot& slot, Slot fallback) {
    if (slot == nullptr) slot = fallback;
}

}  // namespace

const Backend& withDefaults(const Backend& table) {
    static std::mutex lock;
    static std::deque<std::pair<const Backend*, Backend>> filled;  // a deque keeps its elements in place
    std::lock_guard<std::mutex> hold(lock);
    for (const auto& [from, to] : filled)
        if (from == &table) return to;
    Backend b = table;
    if (b.pollEvent == nullptr || b.waitEvent == nullptr || b.present == nullptr || b.ticks == nullptr) {
        std::fprintf(stderr, "quillbrook: the %s backend lacks events, frames or a clock\n", b.name ? b.name : "");
        std::abort();
    }
    fill(b.init, started);
    fill(b.shutdown, nothing);
    fill(b.createWindow, windowMade);
    fill(b.destroyWindow, nothing);
    fill(b.setIcon, noIcon);
    fill(b.setWindowGeometry, noGeometry);
    fill(b.showWindow, noShow);
    fill(b.minimizeWindow, nothing);
    fill(b.restoreWindow, nothing);
    fill(b.setFullScreen, noFullScreen);
    fill(b.frameBorders, noBorders);
    fill(b.desktopSize, vgaDesktop);
    fill(b.desktopBitsPerPixel, trueColour);
    fill(b.setCursorVisible, noCursor);
    fill(b.messageBox, closedAtOnce);
    fill(b.popupMenu, noChoice);
    fill(b.deviceDialog, cancelled);
    fill(b.openAudio, silentOutput);
    fill(b.closeAudio, nothing);
    fill(b.lockAudio, nothing);
    fill(b.unlockAudio, nothing);
    fill(b.setMinimumSize, noMinimumSize);
    return filled.emplace_back(&table, b).second;
}

namespace {

// Installed, the intro lies in its libexec folder with its launcher in the folder of games, where
// quillbrook-capture is too if its package is installed; scripts/run exists only in the sources.
const char* withoutDisplayAdvice() {
    const char* source =
        "to record the intro instead run quillbrook-capture or scripts/run, or set QUILLBROOK_BACKEND=headless";
#ifdef QUILL_BINDIR_FROM_LIBEXEC
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return source;
    self[n] = '\0';
    const std::string bindir = std::string(self, std::strrchr(self, '/')) + "/" QUILL_BINDIR_FROM_LIBEXEC "/";
    if (access((bindir + "quillbrook").c_str(), X_OK) != 0) return source;
    if (access((bindir + "quillbrook-capture").c_str(), X_OK) == 0)
        return "to record the intro instead run quillbrook-capture, or set QUILLBROOK_BACKEND=headless";
    return "to run the intro without one set QUILLBROOK_BACKEND=headless";
#else
    return source;
#endif
}

}  // namespace

void exitWithoutDisplay(const char* why) {
    std::fprintf(stderr, "quillbrook: %s; %s\n", why, withoutDisplayAdvice());
    std::exit(1);
}

const Backend& backend() {
    if (const Backend* known = chosen.load()) return *known;
    const std::string& name = settings().backend;
    const Entry& entry = name.empty() ? buildDefault() : byName(name.c_str(), " in QUILLBROOK_BACKEND");
    if (std::strcmp(entry.name, "sdl") == 0) requireDisplay();
    const Backend* pick = &withDefaults(entry.table());
    const Backend* expected = nullptr;
    chosen.compare_exchange_strong(expected, pick);
    return *chosen.load();
}

void selectBackend(const char* name) { chosen.store(&withDefaults(byName(name, "").table())); }

}  // namespace kit
