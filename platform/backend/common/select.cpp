// Which backend runs: forced by a tool, named by QUILLBROOK_BACKEND, or else the SDL one, which needs a
// display (the headless backend runs only when asked for).
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "backend/backend.h"
#include "services/settings.h"

namespace kit {
namespace {

std::atomic<const Backend*> chosen{nullptr};

bool isSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

const Backend* byName(const char* name, const char* where) {
    if (name != nullptr && std::strcmp(name, "sdl") == 0) return &sdlBackend();
    if (name != nullptr && std::strcmp(name, "headless") == 0) return &headlessBackend();
#ifdef __EMSCRIPTEN__
    if (name != nullptr && std::strcmp(name, "web") == 0) return &webBackend();
#endif
#ifdef __EMSCRIPTEN__
    const char* known = "web or headless";
#else
    const char* known = "sdl or headless";
#endif
    std::fprintf(stderr, "quillbrook: unknown backend \"%s\"%s: use %s\n", name ? name : "", where, known);
    std::exit(2);
}

// A window needs a display. Without one SDL would fall back to its invisible offscreen driver and the
// first prompt would wait for ever, so say so and stop. SDL_VIDEODRIVER names a driver on purpose
// (tests run on the offscreen one).
void requireDisplay() {
    if (isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("SDL_VIDEODRIVER")) return;
    exitWithoutDisplay("no display found (DISPLAY and WAYLAND_DISPLAY are unset)");
}

}  // namespace

void exitWithoutDisplay(const char* why) {
    std::fprintf(stderr,
                 "quillbrook: %s; to record the intro instead run quillbrook-capture or scripts/run, or set "
                 "QUILLBROOK_BACKEND=headless\n",
                 why);
    std::exit(1);
}

const Backend& backend() {
    if (const Backend* known = chosen.load()) return *known;
    // Asked by name, not by comparing with sdlBackend(): the browser build has no SDL to ask for.
    const std::string& name = settings().backend;
    if (name.empty() || name == "sdl") requireDisplay();
    const Backend* pick = name.empty() ? &sdlBackend() : byName(name.c_str(), " in QUILLBROOK_BACKEND");
    const Backend* expected = nullptr;
    chosen.compare_exchange_strong(expected, pick);
    return *chosen.load();
}

void selectBackend(const char* name) { chosen.store(byName(name, "")); }

}  // namespace kit
