// The native window: creation, icon, geometry, visibility, full screen, the desktop and the cursor.
#include <algorithm>
#include <cstring>

#include "backend/sdl/sdl_internal.h"

namespace kit::sdl {


namespace {

void applyIcon() {
    State& s = state();
    if (!s.window || s.icon.empty()) return;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(s.icon.data(), s.iconSize, s.iconSize, 32,
                                                              s.iconSize * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) {
        debugLog("icon: %s", SDL_GetError());
        return;
    }
    SDL_SetWindowIcon(s.window, surface);
    SDL_FreeSurface(surface);
}

SDL_Renderer* makeRenderer(SDL_Window* window) {
    // Vsync paces presents like a flip.
    SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!r) debugLog("accelerated renderer: %s; using the window's surface", SDL_GetError());
    return r;
}

bool softwareOpenGl() {
    auto getString = reinterpret_cast<const unsigned char* (*)(unsigned)>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = getString ? getString(0x1F01) : nullptr;  // GL_RENDERER
    const char* text = name ? reinterpret_cast<const char*>(name) : "";
    debugLog("OpenGL renderer %s", text);
    return std::strstr(text, "llvmpipe") || std::strstr(text, "softpipe") || std::strstr(text, "swrast");
}

}  // namespace

bool acceleratedRendering() {
    // A hidden window of its own tries the renderer SDL would pick: asking never changes the intro's window.
    static const bool accelerated = [] {
        SDL_Window* probe = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_HIDDEN);
        SDL_Renderer* r = probe ? SDL_CreateRenderer(probe, -1, SDL_RENDERER_ACCELERATED) : nullptr;
        bool yes = false;
        SDL_RendererInfo info;
        if (r && SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_ACCELERATED)) {
            debugLog("renderer %s", info.name);
            yes = std::strncmp(info.name, "opengl", 6) != 0 || !softwareOpenGl();
        }
        if (r) SDL_DestroyRenderer(r);
        if (probe) SDL_DestroyWindow(probe);
        debugLog(yes ? "frames go through the accelerated renderer" : "frames go through the window's surface");
        return yes;
    }();
    return accelerated;
}

bool createWindow(const char* title, int clientX, int clientY, int clientW, int clientH) {
    State& s = state();
    if (!s.initialized) return false;
    if (s.window) destroyWindow();
    s.window = SDL_CreateWindow(title, clientX, clientY, clientW, clientH, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    if (!s.window) {
        debugLog("SDL_CreateWindow: %s", SDL_GetError());
        return false;
    }
    s.renderer = acceleratedRendering() ? makeRenderer(s.window) : nullptr;
    s.knownX = clientX;
    s.knownY = clientY;
    s.knownW = clientW;
    s.knownH = clientH;
    s.fullScreen = false;
    applyIcon();
    x11WatchWindow(s.window);
    wakeWatchCompositor(s.window);
    return true;
}

void destroyWindow() {
    State& s = state();
    if (s.texture) SDL_DestroyTexture(s.texture);
    if (s.renderer) SDL_DestroyRenderer(s.renderer);
    if (s.window) {
        x11BeforeDestroy();
        SDL_DestroyWindow(s.window);
    }
    x11ForgetWindow();
    s.texture = nullptr;
    s.renderer = nullptr;
    s.window = nullptr;
    s.textureW = s.textureH = 0;
    s.last = {};
    s.dirty = {};
    s.raw = {};
    s.changed = {};
    s.surface = nullptr;
    s.lastW = s.lastH = 0;
    s.columns = {};
    s.columnsFrom = 0;
    s.click = {};
    s.shownOnce = false;
    s.haveFrame = false;
    s.fullScreen = false;
}

void setMinimumSize(int outerW, int outerH) {
    State& s = state();
    s.minOuterW = outerW;
    s.minOuterH = outerH;
    s.minClientW = s.minClientH = 0;
    applyMinimumSize();
}

void applyMinimumSize() {
    State& s = state();
    if (!s.window || x11IntroGone() || s.minOuterW <= 0) return;
    // The window manager takes a client size; the frame is known once the window has one.
    int l = 0, t = 0, r = 0, b = 0;
    frameBorders(&l, &t, &r, &b);
    const int w = std::max(1, s.minOuterW - l - r), h = std::max(1, s.minOuterH - t - b);
    if (w == s.minClientW && h == s.minClientH) return;
    s.minClientW = w;
    s.minClientH = h;
    SDL_SetWindowMinimumSize(s.window, w, h);
}

void setIcon(const std::uint32_t* argb, int size) {
    State& s = state();
    if (!argb || size <= 0) return;
    s.icon.assign(argb, argb + static_cast<std::size_t>(size) * size);
    s.iconSize = size;
    applyIcon();
}

namespace {
// Moves the window so that its client area's corner is at x, y. SDL takes off the frame as it knows it,
// which is none for a while after full screen (the window manager reports the frame back late), and
// the window manager then puts the frame it has at the place asked: the difference is given back.
// Before the first show the window manager keeps the client area itself in place (see showWindow).
void placeClient(int x, int y) {
    State& s = state();
    if (!s.shownOnce) {
        SDL_SetWindowPosition(s.window, x, y);
        return;
    }
    int sl = 0, st = 0, sr = 0, sb = 0, l = 0, t = 0, r = 0, b = 0;
    if (SDL_GetWindowBordersSize(s.window, &st, &sl, &sb, &sr) != 0) sl = st = 0;
    frameBorders(&l, &t, &r, &b);
    SDL_SetWindowPosition(s.window, x + sl - l, y + st - t);
}
}  // namespace

void setWindowGeometry(int clientX, int clientY, int clientW, int clientH) {
    State& s = state();
    if (!s.window || x11IntroGone()) return;
    s.knownX = clientX;
    s.knownY = clientY;
    s.knownW = clientW;
    s.knownH = clientH;
    if (s.fullScreen) {
        // The full-screen window keeps covering the display; the window takes this shape on its return.
        return;
    }
    placeClient(clientX, clientY);
    SDL_SetWindowSize(s.window, clientW, clientH);
}

void showWindow(bool show) {
    State& s = state();
    // A window destroyed from outside takes no more requests: SDL would wait for answers to them.
    if (!s.window || x11IntroGone()) return;
    if (show) {
        // The first time, the window manager keeps the client area where the program put it (the
        // frame it knows from frameBorders goes around it); then SDL's own moves take over.
        const bool first = !(SDL_GetWindowFlags(s.window) & SDL_WINDOW_SHOWN) && !s.shownOnce;
        if (first) x11PlaceByClient(s.window);
        SDL_ShowWindow(s.window);
        if (first) x11PlaceByFrame(s.window);
        s.shownOnce = true;
        SDL_RaiseWindow(s.window);
        repaint();  // black until the first frame
    } else {
        SDL_HideWindow(s.window);
    }
}

void minimizeWindow() {
    if (state().window && !x11IntroGone()) SDL_MinimizeWindow(state().window);
}

void restoreWindow() {
    if (state().window && !x11IntroGone()) SDL_RestoreWindow(state().window);
}

namespace {
// SDL puts the pointer back at the same place in the window after a full-screen switch, which moves it
// on the screen; a desktop program leaves it where the user put it.
struct PointerStays {
    int x = 0, y = 0;
    bool ours = false;
    PointerStays() {
        ours = state().window && SDL_GetMouseFocus() == state().window;
        SDL_GetGlobalMouseState(&x, &y);
    }
    ~PointerStays() {
        if (ours) SDL_WarpMouseGlobal(x, y);
    }
};
}  // namespace

void setFullScreen(bool on, int w, int h) {
    State& s = state();
    if (!s.window || x11IntroGone()) return;
    // A switch waits for the window manager's answer (up to a tenth of a second each way): a closing
    // intro (a signal during start-up) leaves the window as it is rather than switch on its way out.
    if (endingSignalled()) {
        if (!on) s.fullScreen = false;
        debugLog("full screen %s skipped: closing", on ? "on" : "off");
        return;
    }
    PointerStays pointer;
    if (on) {
        s.fullW = w > 0 ? w : s.knownW;
        s.fullH = h > 0 ? h : s.knownH;
        if (SDL_SetWindowFullscreen(s.window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
            debugLog("full screen: %s", SDL_GetError());
        else
            debugLog("full screen on, %dx%d letterboxed", s.fullW, s.fullH);
        s.fullScreen = true;
        return;
    }
    if (!s.fullScreen) return;
    s.fullScreen = false;
    SDL_SetWindowFullscreen(s.window, 0);
    debugLog("full screen off");
    // Back to the window the kit knows (SDL restores its own idea of it, which may be older).
    placeClient(s.knownX, s.knownY);
    SDL_SetWindowSize(s.window, s.knownW, s.knownH);
}

void frameBorders(int* left, int* top, int* right, int* bottom) {
    int l = 0, t = 0, r = 0, b = 0;
    State& s = state();
    // The frame of the window in its windowed state, as the program reckons with it in either state.
    // SDL knows none before the first show, and none in full screen (the window manager takes the frame
    // away there, and puts it back only after the switch back that the program is reckoning for): then
    // the window manager is asked with a window of the kit's own. Without a window manager there is no
    // frame, and SDL says so by failing.
    if (!s.window || !s.shownOnce || s.fullScreen || SDL_GetWindowBordersSize(s.window, &t, &l, &b, &r) != 0 ||
        (l == 0 && t == 0 && r == 0 && b == 0)) {
        if (!x11FrameExtents(&l, &t, &r, &b)) l = t = r = b = 0;
    }
    if (left) *left = l;
    if (top) *top = t;
    if (right) *right = r;
    if (bottom) *bottom = b;
}

namespace {
bool desktopMode(SDL_DisplayMode* mode) {
    int display = state().window ? SDL_GetWindowDisplayIndex(state().window) : 0;
    if (display < 0) display = 0;
    if (SDL_GetDesktopDisplayMode(display, mode) == 0) return true;
    debugLog("desktop mode: %s", SDL_GetError());
    return false;
}
}  // namespace

void desktopSize(int* w, int* h) {
    SDL_DisplayMode mode{};
    bool known = desktopMode(&mode);
    if (w) *w = known ? mode.w : 640;
    if (h) *h = known ? mode.h : 480;
}

int desktopBitsPerPixel() {
    SDL_DisplayMode mode{};
    if (!desktopMode(&mode)) return 32;
    // Windows counts the storage: XRGB is 32 bits and 5-5-5 is 16, where SDL says 24 and 15.
    switch (SDL_BYTESPERPIXEL(mode.format)) {
    case 2: return 16;
    case 3: return 24;
    default: return 32;
    }
}

void setCursorVisible(bool visible) { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

}  // namespace kit::sdl
