// The one table of functions that the kit needs from the machine. Everything above platform/backend
// sees the machine only through it. Two implementations: sdl (a real window) and headless (a virtual
// clock, a scenario for input and answers, a trace of what the user would have seen and heard).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kit {

enum class PixelFormat { RGB565, XRGB8888 };

// One frame of pixels, rows top first.
struct Frame {
    const void* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;  // bytes per row
    PixelFormat format = PixelFormat::XRGB8888;
};

enum class EventType {
    None,           // nothing to deliver (an injected fault took the input's moment)
    CloseRequest,   // the window's close box
    KeyDown,        // vk, alt
    KeyUp,          // vk, alt
    RightClick,     // x, y in client coordinates (button released)
    Resized,        // w, h: new client size chosen by the user
    Moved,          // x, y: new screen position of the client area's top-left corner
    Minimized,
    Restored,
    Exposed,        // the window needs repainting
};

struct Event {
    EventType type = EventType::None;
    int x = 0, y = 0;
    int w = 0, h = 0;
    int vk = 0;        // Win32 virtual-key code
    bool alt = false;  // Alt held
};

// The popup menu: a flat list of items; the result is the chosen id, or 0 for none.
struct MenuItem {
    std::string text;  // with '&' mnemonics as written in the template
    unsigned id = 0;
    bool separator = false;
};

// The device dialog's contents: drivers, their devices, each device's display modes.
struct DialogDevice {
    std::string name;
    std::string key;  // short name used by scenarios: "hardware", "software"
    std::vector<std::string> modes;  // "640x480x16", ...
    bool canWindow = true;
};
struct DialogDriver {
    std::string name;
    std::vector<DialogDevice> devices;
};
struct DialogChoice {
    int driver = 0;
    int device = 0;
    int mode = 0;
    bool windowed = false;
};

// Pulls interleaved 16-bit stereo samples: fills `frames` sample frames.
typedef void (*AudioPull)(void* user, std::int16_t* out, int frames);

struct Backend {
    const char* name;
    bool (*init)();
    void (*shutdown)();

    // The native window. Geometry is in screen pixels; the backend reports the frame's borders so
    // that the kit can keep Win32's outer rectangle (client area plus frame).
    bool (*createWindow)(const char* title, int clientX, int clientY, int clientW, int clientH);
    void (*destroyWindow)();
    void (*setIcon)(const std::uint32_t* argb, int size);
    void (*setWindowGeometry)(int clientX, int clientY, int clientW, int clientH);
    void (*showWindow)(bool show);
    void (*minimizeWindow)();
    void (*restoreWindow)();
    // Full screen: the display shows frames of w by h, scaled to the screen with letterboxing.
    void (*setFullScreen)(bool on, int w, int h);
    void (*frameBorders)(int* left, int* top, int* right, int* bottom);
    void (*desktopSize)(int* w, int* h);
    int (*desktopBitsPerPixel)();
    void (*setCursorVisible)(bool visible);

    // Input: poll does not wait; wait blocks (without using the processor) until an event comes.
    bool (*pollEvent)(Event* event);
    bool (*waitEvent)(Event* event);

    // Shows a frame (in a window: the client area; in full screen: the display).
    void (*present)(const Frame& frame);
    // Milliseconds since the kit started.
    std::uint32_t (*ticks)();

    // Modal prompts. messageBox returns when closed; popupMenu returns the chosen id or 0;
    // deviceDialog returns true for OK with the choice written to *choice.
    void (*messageBox)(const char* text, const char* caption, unsigned flags);
    unsigned (*popupMenu)(const std::vector<MenuItem>& items, int screenX, int screenY);
    bool (*deviceDialog)(const char* title, const std::vector<DialogDriver>& drivers, DialogChoice* choice);

    // Audio: a stream of 16-bit stereo at `rate` that pulls its samples on the audio thread
    // (sdl) or at the virtual clock's pace (headless). lockAudio keeps the pull from running.
    bool (*openAudio)(int rate, AudioPull pull, void* user);
    void (*closeAudio)();
    void (*lockAudio)();
    void (*unlockAudio)();

    // The smallest outer size (client area and frame) the program allows, for the window manager to
    // honour while the user drags (optional).
    void (*setMinimumSize)(int outerW, int outerH);
};

// The backend in use: the one a tool selected, else QUILLBROOK_BACKEND (sdl or headless; web in the
// browser build), else the build's own (sdl natively, which needs a display; web in the browser).
const Backend& backend();
// For tools and tests that pick a backend themselves before anything else runs.
void selectBackend(const char* name);
// Says on standard error that no display could be used (`why`: what was found) and how to record the
// intro instead, and ends the process with status 1.
[[noreturn]] void exitWithoutDisplay(const char* why);
const Backend& sdlBackend();
const Backend& headlessBackend();
const Backend& webBackend();  // the browser build's only (platform/backend/web)

}  // namespace kit
