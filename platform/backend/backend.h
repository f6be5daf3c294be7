// The backend: the one table of functions (Backend, below) through which the kit meets the machine.
// Everything above platform/backend sees the machine only through it. This page is the whole contract;
// a new backend starts from a copy of platform/backend/null/null_backend.cpp (the smallest table the
// intro runs on) and fills in the slots its machine has.
//
// The backends: sdl (a real window on X11 or Wayland, sound, Dear ImGui prompts), headless (a virtual
// clock, a scenario for input and answers, a trace of what the user would have seen and heard), web
// (the browser build's page) and null (nothing at all: the template).
//
// Adding one: a folder platform/backend/NAME, a quill_backend(NAME) line in CMakeLists.txt (which
// compiles the folder and defines QUILL_BACKEND_NAME) and a row in the registry (registry.cpp), whose
// first available row is the build's default. keys.h names each key once, with a column per input
// system that spells keys its own way (SDL's, the page's); a backend whose events come as Win32 virtual
// keys needs no column.
//
// Two more seams are per build rather than per backend: the picture decoder (bmp.h: decodeBmp) and the
// module player (module.h: moduleLoad, moduleRender, moduleFree). Native builds take both from
// platform/backend/native (SDL2's decoder, libopenmpt), the browser build from platform/backend/web
// (the browser's decoder, the page's libopenmpt). A port keeps the native ones where it can link them.
//
// What a backend must do, in the order the kit asks for it:
//   1. start: init() once, before anything else; false ends the run with a line naming the backend.
//   2. window: createWindow() for the one main window (false: the program's window cannot be made and
//      it ends as it does without a display), then its shape and state as the program changes them
//      (setWindowGeometry, showWindow, minimizeWindow, restoreWindow, setFullScreen, setIcon,
//      setCursorVisible); frameBorders, desktopSize and desktopBitsPerPixel answer at any time after
//      init. The echo rule: geometry the kit itself set (setWindowGeometry, setFullScreen, minimize,
//      restore) never comes back as a Resized, Moved, Minimized or Restored event, even where the
//      machine confirms it later (SDL does, at the next poll); the kit has already told the program.
//      Only what the user or the window manager did is reported.
//   3. events: pollEvent() delivers one pending event without waiting (false: none pending). waitEvent()
//      blocks without using the processor until something comes; true with *event filled delivers it,
//      false means it woke with nothing for the kit (a repaint done by the backend itself, a signal,
//      the machine's own traffic) and the kit simply asks again when it still has nothing to do.
//      Events are in the order the user made them.
//   4. present: present() shows one frame. frame.pixels point into the program's surface and are valid
//      only during the call: a backend that must draw the window again later on its own (an expose
//      while a prompt is modal, a full-screen switch) keeps its own copy; the kit keeps none for it.
//      Frames come as 5-6-5 (16-bit desktops and modes) or XRGB, and either may follow the other;
//      pitch may exceed width times the pixel size. present may wait for the display (a flip), which
//      paces the program; a backend without a display may take the moment to deliver the audio it owes.
//   5. the clock: ticks(), in milliseconds counted from the backend's start (the headless backend's
//      virtual clock starts where its scenario says); it never goes back and wraps only after 49 days.
//   6. prompts: messageBox, popupMenu and deviceDialog are modal and return only with the answer; the
//      main window takes no input meanwhile.
//   7. audio: openAudio() starts a stream that calls `pull` for its samples until closeAudio(). false
//      means the sound library cannot start at all, which the program reports and ends on: a machine
//      without sound answers true and plays nothing (as the empty slot does), so the intro runs silent. lockAudio() and
//      unlockAudio() keep `pull` from running in between.
//   8. end: destroyWindow(), then shutdown() once, after which nothing is called.
// Threads: the kit calls every slot on the program's one thread. Only `pull` may come from another
// (the sdl backend's audio thread), which is why the lock exists; a backend that pulls on the
// program's thread (during present or waitEvent, as headless does) needs no lock. The web backend renders
// the music in the page's audio worklet and, at each unlockAudio, asks `pull` once which module it
// would play, so that the page plays what the stream would.
// Slots left null take the default of their comment below ("null:"): a backend fills only what it
// has. name, pollEvent, waitEvent, present and ticks have no default (the kit stops at once without
// them).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kit {

enum class PixelFormat { RGB565, XRGB8888 };

// A 5-6-5 pixel as XRGB: each channel's top bits repeated into its low ones, as display drivers and
// SDL widen it, so that white stays white and a 5-6-5 value survives the way back.
constexpr std::uint32_t rgb565ToXrgb(std::uint16_t p) {
    const std::uint32_t r = (p >> 11) & 0x1F, g = (p >> 5) & 0x3F, b = p & 0x1F;
    return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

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
    bool (*init)();       // null: nothing to start
    void (*shutdown)();   // null: nothing to stop

    // The native window. Geometry is in screen pixels; the backend reports the frame's borders so
    // that the kit can keep Win32's outer rectangle (client area plus frame).
    bool (*createWindow)(const char* title, int clientX, int clientY, int clientW, int clientH);  // null: true
    void (*destroyWindow)();                                                  // null: nothing
    void (*setIcon)(const std::uint32_t* argb, int size);                     // null: no icon
    void (*setWindowGeometry)(int clientX, int clientY, int clientW, int clientH);  // null: nothing
    void (*showWindow)(bool show);                                            // null: nothing
    void (*minimizeWindow)();                                                 // null: nothing
    void (*restoreWindow)();                                                  // null: nothing
    // Full screen: the display shows frames of w by h, scaled to the screen with letterboxing.
    void (*setFullScreen)(bool on, int w, int h);                             // null: nothing
    void (*frameBorders)(int* left, int* top, int* right, int* bottom);       // null: no borders
    void (*desktopSize)(int* w, int* h);                                      // null: 640 by 480
    int (*desktopBitsPerPixel)();                                             // null: 32
    void (*setCursorVisible)(bool visible);                                   // null: nothing

    // Input: poll does not wait; wait blocks (without using the processor) until an event comes.
    bool (*pollEvent)(Event* event);
    bool (*waitEvent)(Event* event);

    // Shows a frame (in a window: the client area; in full screen: the display).
    void (*present)(const Frame& frame);
    // Milliseconds since the backend started (or the virtual clock's time).
    std::uint32_t (*ticks)();

    // Modal prompts. messageBox returns when closed; popupMenu returns the chosen id or 0;
    // deviceDialog returns true for OK with the choice written to *choice.
    void (*messageBox)(const char* text, const char* caption, unsigned flags);  // null: closed at once
    unsigned (*popupMenu)(const std::vector<MenuItem>& items, int screenX, int screenY);  // null: 0
    bool (*deviceDialog)(const char* title, const std::vector<DialogDriver>& drivers,
                         DialogChoice* choice);  // null: false (cancelled)

    // Audio: a stream of 16-bit stereo at `rate` that pulls its samples on the audio thread (sdl), at
    // the virtual clock's pace (headless), or tells the page's worklet what to play (web).
    bool (*openAudio)(int rate, AudioPull pull, void* user);  // null: true, a silent output that never pulls
    void (*closeAudio)();                                     // null: nothing
    void (*lockAudio)();                                      // null: nothing to lock
    void (*unlockAudio)();                                    // null: nothing to lock

    // The smallest outer size (client area and frame) the program allows, for the window manager to
    // honour while the user drags. null: nothing to tell.
    void (*setMinimumSize)(int outerW, int outerH);
};

// The backend in use: the one a tool selected, else QUILLBROOK_BACKEND, else the build's default (the
// registry's first available: sdl natively, which needs a display; web in the browser); its null slots
// filled with their defaults. A name this build lacks ends the process with status 2.
const Backend& backend();
// A backend's table with every null slot filled with its default (kept for the life of the process).
const Backend& withDefaults(const Backend& table);
// For tools and tests that pick a backend themselves before anything else runs.
void selectBackend(const char* name);
// Says on standard error that no display could be used (`why`: what was found) and how to record the
// intro instead, and ends the process with status 1.
[[noreturn]] void exitWithoutDisplay(const char* why);
// The tables, each defined in its own folder; only those this build compiles exist (registry.cpp).
const Backend& sdlBackend();
const Backend& headlessBackend();
const Backend& webBackend();
const Backend& nullBackend();

}  // namespace kit
