// The web backend: the page's canvas as the window, performance.now() as the clock, and the table
// that hands it to the kit. With a scenario (?scenario=NAME) the headless backend's virtual clock,
// input and answers drive the run instead, and its frames are shown on the canvas as they come.
#include <emscripten.h>


#include <cstdlib>
#include <cstring>
#include <vector>

#include "backend/web/rgba.h"
#include "backend/web/web.h"
#include "services/settings.h"

namespace kit::web {
namespace {

EM_JS(void, pageCreateWindow, (const char* title, int x, int y, int w, int h),
      { Module.quill.createWindow(UTF8ToString(title), x, y, w, h); });
EM_JS(void, pageDestroyWindow, (), { Module.quill.destroyWindow(); });
EM_JS(void, pageSetIcon, (const std::uint32_t* argb, int size), { Module.quill.setIcon(argb, size); });
EM_JS(void, pageSetGeometry, (int x, int y, int w, int h), { Module.quill.setGeometry(x, y, w, h); });
EM_JS(void, pageShowWindow, (int show), { Module.quill.showWindow(show); });
EM_JS(void, pageSetFullScreen, (int on), { Module.quill.setFullScreen(on); });
EM_JS(void, pageDesktopSize, (int* size), { Module.quill.desktopSize(size); });
EM_JS(void, pageSetCursorVisible, (int visible), { Module.quill.setCursorVisible(visible); });
EM_JS(void, pagePresent, (const std::uint8_t* rgba, int w, int h), { Module.quill.present(rgba, w, h); });
EM_JS(int, pagePresentRows, (const void* pixels, int pitch, int depth, int w, int h),
      { return Module.quill.presentRows(pixels, pitch, depth, w, h); });
EM_ASYNC_JS(void, pageNextFrame, (), { await Module.quill.nextFrame(); });
EM_JS(void, pageSetVirtual, (), { Module.quill.setVirtual(); });
EM_JS(void, pageSetWidening, (const std::uint8_t* rgba), { Module.quill.setWidening(rgba); });
EM_JS(void, pageEnded, (), { Module.quill.ended(); });

double startMs = 0;
bool fullScreen = false;
int windowX = 0, windowY = 0, windowW = 0, windowH = 0;
std::vector<std::uint8_t> rgba;  // reused: no allocation per frame once it has grown

// The canvas's worker widens 5-6-5 frames through a table of every pixel's RGBA, made here by the
// kit's own widening (rgba.h, rgb565ToXrgb) so that the page keeps no copy of it.
void handOverWidening() {
    std::vector<std::uint8_t> pixels(65536 * 2), table(65536 * 4);
    for (int p = 0; p < 65536; ++p) pixels[2 * p] = std::uint8_t(p), pixels[2 * p + 1] = std::uint8_t(p >> 8);
    toRgba(pixels.data(), PixelFormat::RGB565, 65536, table.data());
    pageSetWidening(table.data());
}

bool init() {
    startMs = emscripten_get_now();
    handOverWidening();
    return true;
}

void shutdown() {
    closeAudio();
    pageEnded();
}

bool createWindow(const char* title, int x, int y, int w, int h) {
    windowX = x, windowY = y, windowW = w, windowH = h;
    fullScreen = false;
    pageCreateWindow(title ? title : "", x, y, w, h);
    return true;
}

void destroyWindow() { pageDestroyWindow(); }
void setIcon(const std::uint32_t* argb, int size) {
    if (argb != nullptr && size > 0) pageSetIcon(argb, size);
}

// The shape in a window is kept for the way back from full screen, where the window is the screen.
void setWindowGeometry(int x, int y, int w, int h) {
    if (!fullScreen) windowX = x, windowY = y, windowW = w, windowH = h;
    pageSetGeometry(x, y, w, h);
}

void showWindow(bool show) { pageShowWindow(show); }

void setFullScreen(bool on, int, int) {
    fullScreen = on;
    pageSetFullScreen(on);
    // Back in the window: the shape the kit last gave it.
    if (!on) pageSetGeometry(windowX, windowY, windowW, windowH);
}

// In full screen the window has no frame: its client area is the screen.
void frameBorders(int* left, int* top, int* right, int* bottom) {
    if (left) *left = fullScreen ? 0 : borderSide;
    if (top) *top = fullScreen ? 0 : borderTop;
    if (right) *right = fullScreen ? 0 : borderSide;
    if (bottom) *bottom = fullScreen ? 0 : borderBottom;
}

void desktopSize(int* w, int* h) {
    int size[2];
    pageDesktopSize(size);
    if (w) *w = size[0];
    if (h) *h = size[1];
}

int desktopBitsPerPixel() { return 32; }
void setCursorVisible(bool visible) { pageSetCursorVisible(visible); }

// The frame as it is to the canvas's worker, which widens it there; where the page puts the frames
// itself, as RGBA rows in one buffer that it shows as it is.
void toCanvas(const Frame& frame) {
    const int w = frame.width, h = frame.height;
    if (frame.pixels == nullptr || w <= 0 || h <= 0) return;
    const int depth = frame.format == PixelFormat::RGB565 ? 2 : 4;
    if (pagePresentRows(frame.pixels, frame.pitch, depth, w, h)) return;
    rgba.resize(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(frame.pixels) + std::size_t(frame.pitch) * y;
        std::uint8_t* out = rgba.data() + std::size_t(y) * w * 4;
        toRgba(row, frame.format, w, out);
    }
    pagePresent(rgba.data(), w, h);
}

// Shown at the page's next repaint, which also paces the program like a flip.
void present(const Frame& frame) {
    toCanvas(frame);
    pageNextFrame();
}

std::uint32_t ticks() { return static_cast<std::uint32_t>(emscripten_get_now() - startMs); }

// ---- a scenario run: the headless backend, shown on the page ------------------------------------------

bool virtualInit() {
    pageSetVirtual();
    handOverWidening();
    return headlessBackend().init();
}
bool virtualCreateWindow(const char* title, int x, int y, int w, int h) {
    createWindow(title, x, y, w, h);
    return headlessBackend().createWindow(title, x, y, w, h);
}
void virtualDestroyWindow() {
    destroyWindow();
    headlessBackend().destroyWindow();
}
void virtualSetWindowGeometry(int x, int y, int w, int h) {
    setWindowGeometry(x, y, w, h);
    headlessBackend().setWindowGeometry(x, y, w, h);
}
void virtualShowWindow(bool show) {
    showWindow(show);
    headlessBackend().showWindow(show);
}
void virtualSetFullScreen(bool on, int w, int h) {
    fullScreen = on;
    pageSetFullScreen(on);  // within the page only: a scenario has no gesture to ask for the screen
    if (!on) pageSetGeometry(windowX, windowY, windowW, windowH);
    headlessBackend().setFullScreen(on, w, h);
}
void virtualShutdown() {
    headlessBackend().shutdown();
    pageEnded();
}
void virtualPresent(const Frame& frame) {
    headlessBackend().present(frame);
    toCanvas(frame);
    pageNextFrame();
}

}  // namespace
}  // namespace kit::web

namespace kit {

const Backend& webBackend() {
    namespace w = web;
    static const Backend live = {
        .name = "web",
        .init = w::init,
        .shutdown = w::shutdown,
        .createWindow = w::createWindow,
        .destroyWindow = w::destroyWindow,
        .setIcon = w::setIcon,
        .setWindowGeometry = w::setWindowGeometry,
        .showWindow = w::showWindow,
        // A page cannot minimise its tab (minimizeWindow, restoreWindow left to the defaults); the
        // tab's own hiding reaches the program as Minimized instead.
        .setFullScreen = w::setFullScreen,
        .frameBorders = w::frameBorders,
        .desktopSize = w::desktopSize,
        .desktopBitsPerPixel = w::desktopBitsPerPixel,
        .setCursorVisible = w::setCursorVisible,
        .pollEvent = w::pollEvent,
        .waitEvent = w::waitEvent,
        .present = w::present,
        .ticks = w::ticks,
        .messageBox = w::messageBox,
        .popupMenu = w::popupMenu,
        .deviceDialog = w::deviceDialog,
        .openAudio = w::openAudio,
        .closeAudio = w::closeAudio,
        .unlockAudio = w::unlockAudio,
        .setMinimumSize = nullptr,  // the page lays the canvas out
    };
    // A scenario: everything the user would do or see comes from and goes to the headless backend,
    // so the frames are the ones it draws natively; the page shows them.
    static const Backend scenario = [] {
        Backend b = headlessBackend();
        b.name = "web";
        b.init = w::virtualInit;
        b.shutdown = w::virtualShutdown;
        b.createWindow = w::virtualCreateWindow;
        b.destroyWindow = w::virtualDestroyWindow;
        b.setIcon = w::setIcon;
        b.setWindowGeometry = w::virtualSetWindowGeometry;
        b.showWindow = w::virtualShowWindow;
        b.setFullScreen = w::virtualSetFullScreen;
        b.present = w::virtualPresent;
        return b;
    }();
    return settings().scenario.empty() ? live : scenario;
}

}  // namespace kit
