// The headless backend: a window that exists only as numbers, a virtual clock that advances one
// step per presented frame, and the table that hands all of it to the kit.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "backend/backend.h"
#include "backend/headless/internal.h"
#include "services/faults.h"
#include "services/files.h"
#include "services/settings.h"
#include "services/trace.h"

namespace kit::headless {
namespace {

// Frames presented after the limit before a run that ignores its close request is stopped.
constexpr int overrunFrames = 600;

// Set whole by configure() and kept between runs. init reads most of it, but present looks at
// keepFrames on every frame.
HeadlessConfig config;
WindowState window;

// Also the run's clock: ticks() and the due frames of actions count from it. Only init sets it
// back to zero, so it still answers after shutdown.
int presented = 0;
int maxFrames = 3600;
std::uint32_t clockStart = 60000;
std::uint32_t clockStep = 16;
std::vector<std::uint8_t> lastPixels;  // reused: no allocation per frame once it has grown
// Its pixels point into lastPixels, so it means something only while haveLast is true, and the
// next kept frame overwrites it.
Frame last;
bool haveLast = false;

void (*frameSink)(const Frame&, void*) = nullptr;
void* frameSinkUser = nullptr;


void (*stopHook)(const char*) = nullptr;

// A run that cannot start as asked (exit 2). A tool's stop hook takes away what it was making and
// says why; otherwise the reason goes to standard error.
[[noreturn]] void stop(const std::string& message) {
    if (stopHook != nullptr) stopHook(message.c_str());
    else std::fprintf(stderr, "%s\n", message.c_str());
    std::exit(2);
}

// A configured scenario wins over the settings' file, even when its text is empty. With neither,
// text stays empty and only the tool's first and last lines are parsed.
Scenario loadScenario() {
    std::string text, name;
    if (config.scenario) {
        text = *config.scenario;
        name = config.scenarioName;
    } else if (!settings().scenario.empty()) {
        name = settings().scenario;
        std::string reason;
        if (!kit::readFile(name, &text, maxScenarioBytes, &reason))
            stop("scenario " + traceName(name) + ": cannot read: " + reason);
    }
    Scenario scenario;
    const std::string error = parseScenarios(
        {{config.firstLines, "(first lines)"}, {text, name}, {config.lastLines, "(last lines)"}}, &scenario);
    if (!error.empty()) stop(error);
    return scenario;
}

// A configured limit is taken as given; one from the settings must lie in 0 to 1000000000, which
// leaves room in an int for overrunFrames on top. With 0 the first poll already yields a close
// request.
int frameLimit() {
    if (config.maxFrames) return *config.maxFrames;
    const std::string& value = settings().maxFrames;
    if (value.empty()) return 3600;
    long long limit = 0;
    if (!parseNumber(value, &limit) || limit < 0 || limit > 1000000000)
        stop("QUILLBROOK_MAX_FRAMES: not a frame count: " + traceName(value));
    return static_cast<int>(limit);
}

// Whatever can stop the run through stop() comes before the old run's state is replaced, and the
// frame limit must be known before resetEvents takes it.
bool init() {
    watchSignals();
    Scenario scenario = loadScenario();
    maxFrames = frameLimit();
    clockStart = config.clockStart.value_or(scenario.clockStart);
    clockStep = config.clockStep.value_or(scenario.clockStep);

    presented = 0;
    haveLast = false;
    window = WindowState{};
    for (const FaultSpec& fault : scenario.faults) addFault(fault.fault, fault.code, fault.count, fault.argument);
    resetEvents(std::move(scenario.actions), maxFrames);
    resetPrompts(std::move(scenario.dialogs), std::move(scenario.menus));
    // A configured empty path means no recording even if the settings name one. resetAudio first
    // finishes a recording still open, under its old path.
    resetAudio(config.wavPath.value_or(settings().wav));
    return true;
}

// haveLast must fall together with lastPixels, or lastFrame() would hand out a pointer to freed
// pixels.
void shutdown() {
    finishAudio();
    lastPixels = std::vector<std::uint8_t>();
    haveLast = false;
    window = WindowState{};
}

bool createWindow(const char* title, int x, int y, int w, int h) {
    window = WindowState{};
    window.exists = true;
    window.title = title != nullptr ? title : "";
    window.x = x, window.y = y, window.w = w, window.h = h;
    return true;
}

// Clears only the flag, so windowState() still tells the last title and geometry.
void destroyWindow() { window.exists = false; }
void setIcon(const std::uint32_t*, int) {}

void setWindowGeometry(int x, int y, int w, int h) { window.x = x, window.y = y, window.w = w, window.h = h; }
void showWindow(bool show) { window.shown = show; }

// Traces only a change, and queues no Minimized event: those come from the scenario's actions.
void minimizeWindow() {
    if (!window.minimised) trace("window minimised");
    window.minimised = true;
}

void restoreWindow() {
    if (window.minimised) trace("window restored");
    window.minimised = false;
}

// On again at the same size is silent, but a new size is traced: 640x480 twice, then 800x600,
// gives two lines.
void setFullScreen(bool on, int w, int h) {
    if (on && (!window.fullScreen || window.fullW != w || window.fullH != h)) trace("fullscreen on %d %d", w, h);
    if (!on && window.fullScreen) trace("fullscreen off");
    window.fullScreen = on;
    window.fullW = on ? w : 0;
    window.fullH = on ? h : 0;
}

// Fixed sizes, the same on any machine: a 640x480 client area makes a 656x519 window.
void frameBorders(int* left, int* top, int* right, int* bottom) {
    if (left) *left = 8;
    if (top) *top = 31;
    if (right) *right = 8;
    if (bottom) *bottom = 8;
}

void desktopSize(int* w, int* h) {
    if (w) *w = 1280;
    if (h) *h = 1024;
}

int desktopBitsPerPixel() { return 32; }

void setCursorVisible(bool visible) {
    if (visible != window.cursorVisible) trace(visible ? "cursor shown" : "cursor hidden");
    window.cursorVisible = visible;
}

// Packs the rows without padding: 640 RGB565 pixels take 1280 bytes, whatever the source pitch. A
// frame without pixels or size leaves the previous copy in place.
void keepCopy(const Frame& frame) {
    const int bytes = frame.format == PixelFormat::RGB565 ? 2 : 4;
    const std::size_t row = std::size_t(frame.width) * bytes;
    if (frame.pixels == nullptr || frame.width <= 0 || frame.height <= 0 || std::size_t(frame.pitch) < row) return;
    lastPixels.resize(row * frame.height);
    for (int y = 0; y < frame.height; ++y)
        std::memcpy(lastPixels.data() + row * y, static_cast<const std::uint8_t*>(frame.pixels) + std::size_t(frame.pitch) * y, row);
    last = frame;
    last.pixels = lastPixels.data();
    last.pitch = static_cast<int>(row);
    haveLast = true;
}

// The count goes up first, so the first frame is number 1. The copy is made before the sink runs,
// so a sink that calls lastFrame() finds this same frame if it was kept.
void present(const Frame& frame) {
    ++presented;
    trace("frame %d", presented);
    // A copy of the whole frame only for a capture still to come or a test that reads it back.
    if (config.keepFrames || capturePending()) keepCopy(frame);
    if (frameSink != nullptr) frameSink(frame, frameSinkUser);
    advanceAudio(clockStep);
    // With the default limit, close requests start at frame 3600 and the run is ended at frame
    // 4200.
    if (presented >= maxFrames + overrunFrames) {
        std::fprintf(stderr, "headless: the program still runs %d frames after its close request at frame %d\n",
                     overrunFrames, maxFrames);
        endRun("the program did not close at the frame limit");
    }
}

// Time moves only when a frame is presented: at the defaults, 60 frames give 60000 + 16 * 60 =
// 60960. The sum is made in 64 bits and then wraps at 32.
std::uint32_t ticks() { return static_cast<std::uint32_t>(clockStart + std::uint64_t(clockStep) * presented); }

}  // namespace

// Prints nothing itself; callers write their message first. std::exit runs the exit handlers, so a
// recording under way is still finished.
void endRun(const char* why) {
    if (stopHook != nullptr) stopHook(why);
    std::exit(3);
}

void setStopHook(void (*hook)(const char*)) { stopHook = hook; }
void configure(const HeadlessConfig& settings) { config = settings; }
const Frame* lastFrame() { return haveLast ? &last : nullptr; }
int presentedFrames() { return presented; }
WindowState windowState() { return window; }

void setFrameSink(void (*sink)(const Frame&, void*), void* user) {
    frameSink = sink;
    frameSinkUser = user;
}

}  // namespace kit::headless

namespace kit {

const Backend& headlessBackend() {
    namespace h = headless;
    // Designated initialisers must keep the order in which Backend declares its members. Being
    // static, the table keeps one address, which the selection code stores.
    static const Backend table = {
        .name = "headless",
        .init = h::init,
        .shutdown = h::shutdown,
        .createWindow = h::createWindow,
        .destroyWindow = h::destroyWindow,
        .setIcon = h::setIcon,
        .setWindowGeometry = h::setWindowGeometry,
        .showWindow = h::showWindow,
        .minimizeWindow = h::minimizeWindow,
        .restoreWindow = h::restoreWindow,
        .setFullScreen = h::setFullScreen,
        .frameBorders = h::frameBorders,
        .desktopSize = h::desktopSize,
        .desktopBitsPerPixel = h::desktopBitsPerPixel,
        .setCursorVisible = h::setCursorVisible,
        .pollEvent = h::pollEvent,
        .waitEvent = h::waitEvent,
        .present = h::present,
        .ticks = h::ticks,
        .messageBox = h::messageBox,
        .popupMenu = h::popupMenu,
        .deviceDialog = h::deviceDialog,
        .openAudio = h::openAudio,
        .closeAudio = h::closeAudio,
        .lockAudio = h::lockAudio,
        .unlockAudio = h::unlockAudio,
        .setMinimumSize = nullptr,  // no window manager to tell
    };
    return table;
}

}  // namespace kit
