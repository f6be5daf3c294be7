// The SDL2 backend's table, its start and its end.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "backend/sdl/sdl_internal.h"
#include "services/debug.h"

namespace kit::sdl {

State& state() {
    static State s;
    return s;
}

void debugLog(const char* format, ...) {
    if (!debugEnabled()) return;
    va_list args;
    va_start(args, format);
    std::fputs("sdl: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
}

namespace {

bool init() {
    State& s = state();
    if (s.initialized) return true;
    // A full-screen window that loses the focus stays up, as a desktop full screen should.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // The kit decides what closing the window means; SDL_QUIT then only comes from signals.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    wakeStart();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        debugLog("SDL_Init failed: %s", SDL_GetError());
        return false;
    }
    // Where no real display opens (DISPLAY names no server), SDL falls back to a driver that shows
    // nothing, and the first prompt would wait unseen for ever. Only a driver named on purpose (tests
    // name the offscreen one) may be such a stand-in.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* named = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) && !(named && *named)) {
        SDL_Quit();
        std::string why = "no display could be opened";
        const char* x = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if (x && *x) why += std::string(" (DISPLAY=") + x + (wayland && *wayland ? ", WAYLAND_DISPLAY=" + std::string(wayland) : "") + ")";
        else if (wayland && *wayland) why += std::string(" (WAYLAND_DISPLAY=") + wayland + ")";
        exitWithoutDisplay(why.c_str());
    }
    // Without an accelerated renderer frames go through the window's surface: on X11 the display's own
    // (shared memory), not one that SDL would draw with a renderer of its own. Elsewhere (Wayland) the
    // window surface exists only through SDL's renderer, so SDL keeps its choice there.
    if (driver && std::strcmp(driver, "x11") == 0) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Text input is on by default and would turn Alt+X into a text event as well.
    SDL_StopTextInput();
    wakeWatchEvents(driver && std::strcmp(driver, "x11") == 0);
    debugLog("video driver %s", SDL_GetCurrentVideoDriver());
    s.origin = SDL_GetTicks64();
    s.initialized = true;
    return true;
}

void shutdown() {
    State& s = state();
    if (!s.initialized) return;
    if (s.presents > 1) {
        const double seconds = double(SDL_GetTicks64() - s.firstPresent) / 1000.0;
        debugLog("%llu presents in %.1f s since the first (%.1f a second)", static_cast<unsigned long long>(s.presents),
                 seconds, seconds > 0 ? double(s.presents - 1) / seconds : 0.0);
    }
    releaseAudio();
    destroyWindow();
    s.icon.clear();
    s.iconSize = 0;
    wakeStop();
    SDL_Quit();
    x11Forget();
    s = State{};
}

std::uint32_t ticks() {
    // Before init the origin is 0: SDL counts from its own first use.
    return static_cast<std::uint32_t>(SDL_GetTicks64() - state().origin);
}

}  // namespace
}  // namespace kit::sdl

namespace kit {

const Backend& sdlBackend() {
    static const Backend table = {
        .name = "sdl",
        .init = sdl::init,
        .shutdown = sdl::shutdown,
        .createWindow = sdl::createWindow,
        .destroyWindow = sdl::destroyWindow,
        .setIcon = sdl::setIcon,
        .setWindowGeometry = sdl::setWindowGeometry,
        .showWindow = sdl::showWindow,
        .minimizeWindow = sdl::minimizeWindow,
        .restoreWindow = sdl::restoreWindow,
        .setFullScreen = sdl::setFullScreen,
        .frameBorders = sdl::frameBorders,
        .desktopSize = sdl::desktopSize,
        .desktopBitsPerPixel = sdl::desktopBitsPerPixel,
        .setCursorVisible = sdl::setCursorVisible,
        .pollEvent = sdl::pollEvent,
        .waitEvent = sdl::waitEvent,
        .present = sdl::present,
        .ticks = sdl::ticks,
        .messageBox = sdl::messageBox,
        .popupMenu = sdl::popupMenu,
        .deviceDialog = sdl::deviceDialog,
        .openAudio = sdl::openAudio,
        .closeAudio = sdl::closeAudio,
        .lockAudio = sdl::lockAudio,
        .unlockAudio = sdl::unlockAudio,
        .setMinimumSize = sdl::setMinimumSize,
    };
    return table;
}

}  // namespace kit
