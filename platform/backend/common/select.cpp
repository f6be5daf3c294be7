// Which backend runs: forced by a tool, named by QUILLBROOK_BACKEND, or by whether a display exists.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
    std::fprintf(stderr, "quillbrook: unknown backend \"%s\"%s: use sdl or headless\n", name ? name : "", where);
    std::exit(2);
}

}  // namespace

const Backend& backend() {
    if (const Backend* known = chosen.load()) return *known;
    const Backend* pick;
    if (!settings().backend.empty())
        pick = byName(settings().backend.c_str(), " in QUILLBROOK_BACKEND");
    else if (isSet("DISPLAY") || isSet("WAYLAND_DISPLAY"))
        pick = &sdlBackend();
    else
        pick = &headlessBackend();
    const Backend* expected = nullptr;
    chosen.compare_exchange_strong(expected, pick);
    return *chosen.load();
}

void selectBackend(const char* name) { chosen.store(byName(name, "")); }

}  // namespace kit
