// The null backend: no window, no sound, no input, the real clock. It is the smallest table the kit
// runs on, and the file to copy when porting the kit to a new machine (a DRM/KMS console, macOS, ...):
// fill in the slots your machine has, one at a time, and leave the rest empty (backend.h says what an
// empty slot means). The intro runs on it to QUILLBROOK_MAX_FRAMES frames and ends as if its window
// had been closed; with no limit it runs until it is killed.
//   QUILLBROOK_BACKEND=null QUILLBROOK_MAX_FRAMES=60 build/quillbrook
#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>

#include "backend/backend.h"
#include "services/settings.h"

namespace kit::null {
namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point started;
long frameLimit = 0;  // 0: none
long presented = 0;
bool closeSent = false;

bool init() {
    started = Clock::now();
    frameLimit = std::strtol(settings().maxFrames.c_str(), nullptr, 10);
    if (frameLimit < 0) frameLimit = 0;
    return true;
}

// Once the frame limit is reached, the one event this backend ever delivers: the window's close box,
// which the program answers as it would a user's.
bool closeAtLimit(Event* event) {
    if (frameLimit == 0 || presented < frameLimit || closeSent) return false;
    closeSent = true;
    *event = Event{};
    event->type = EventType::CloseRequest;
    return true;
}

bool pollEvent(Event* event) { return closeAtLimit(event); }

// Nothing else ever comes: the wait sleeps for a display frame's time and reports that nothing came,
// so the kit asks again (a real backend blocks on its event source here, without using the processor).
bool waitEvent(Event* event) {
    if (closeAtLimit(event)) return true;
    const timespec frame{0, 16'000'000};
    nanosleep(&frame, nullptr);
    return false;
}

// No display: the frame is only counted. A backend with a display shows it here; the pixels are the
// kit's and valid only during the call (backend.h).
void present(const Frame&) { ++presented; }

std::uint32_t ticks() {
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    return static_cast<std::uint32_t>(since.count());
}

}  // namespace
}  // namespace kit::null

namespace kit {

const Backend& nullBackend() {
    namespace n = null;
    // Every slot, so that a copy shows what is left to fill; nullptr takes the default that
    // backend.h gives it.
    static const Backend table = {
        .name = "null",
        .init = n::init,
        .shutdown = nullptr,
        .createWindow = nullptr,
        .destroyWindow = nullptr,
        .setIcon = nullptr,
        .setWindowGeometry = nullptr,
        .showWindow = nullptr,
        .minimizeWindow = nullptr,
        .restoreWindow = nullptr,
        .setFullScreen = nullptr,
        .frameBorders = nullptr,
        .desktopSize = nullptr,
        .desktopBitsPerPixel = nullptr,
        .setCursorVisible = nullptr,
        .pollEvent = n::pollEvent,
        .waitEvent = n::waitEvent,
        .present = n::present,
        .ticks = n::ticks,
        .messageBox = nullptr,
        .popupMenu = nullptr,
        .deviceDialog = nullptr,
        .openAudio = nullptr,
        .closeAudio = nullptr,
        .lockAudio = nullptr,
        .unlockAudio = nullptr,
        .setMinimumSize = nullptr,
    };
    return table;
}

}  // namespace kit
