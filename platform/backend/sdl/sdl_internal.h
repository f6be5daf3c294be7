// What the files of the SDL backend share: one process-wide state and the helpers that cross files.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "backend/backend.h"

namespace kit::sdl {

struct State {
    bool initialized = false;
    std::uint64_t origin = 0;  // SDL_GetTicks64 at init: the kit's "system start"

    SDL_Window* window = nullptr;
    // The accelerated renderer, or null where there is none: frames then go through the window's surface.
    SDL_Renderer* renderer = nullptr;

    // The last frame, kept so that repaints can show it again: in the renderer's texture, or here as
    // XRGB pixels for the surface (with the scaler's column table for the last width it scaled to).
    SDL_Texture* texture = nullptr;
    int textureW = 0, textureH = 0;
    PixelFormat textureFormat = PixelFormat::XRGB8888;
    std::vector<std::uint32_t> last;
    int lastW = 0, lastH = 0;
    struct Span {
        int begin = 0, end = 0;  // the pixels of a row that changed: begin..end-1
    };
    std::vector<Span> dirty;              // per row of the last frame, against the frame before
    std::vector<std::uint8_t> raw;       // a 5-6-5 frame as it came, to compare the next one with
    PixelFormat lastFormat = PixelFormat::XRGB8888;
    std::vector<int> columns;
    int columnsFrom = 0;
    std::vector<SDL_Rect> changed;       // the surface's rectangles to send
    SDL_Surface* surface = nullptr;      // the surface shown last, to know a new one
    int surfaceW = 0, surfaceH = 0;
    bool haveFrame = false;
    std::uint64_t nextPresent = 0;  // performance counter: the surface's next refresh
    std::uint64_t presents = 0, firstPresent = 0;  // counted for the debug output

    // The last right click: where it was in the window and where the program was told it was (in full
    // screen, in the frame), so that the menu opens where the click was made, letterbox bars included.
    struct Click {
        bool valid = false;
        int windowX = 0, windowY = 0;
        int frameX = 0, frameY = 0;
    } click;

    bool shownOnce = false;  // the intro's window has been shown: SDL knows its frame
    bool fullScreen = false;
    int fullW = 0, fullH = 0;  // the frame size shown letterboxed in full screen

    // The client geometry as the kit knows it. SDL confirms geometry changes later, as events; those
    // that only repeat what the kit set itself are dropped (the kit has already sent WM_SIZE/WM_MOVE).
    int knownX = 0, knownY = 0, knownW = 0, knownH = 0;

    int minOuterW = 0, minOuterH = 0;    // the program's minimum outer size
    int minClientW = 0, minClientH = 0;  // what the window manager was told last

    std::vector<std::uint32_t> icon;  // 0xAARRGGBB, kept until a window exists to carry it
    int iconSize = 0;

    SDL_AudioDeviceID audio = 0;  // open from the first stream until shutdown
    int audioRate = 0;
    AudioPull pull = nullptr;     // null between streams: the device plays silence
    void* pullUser = nullptr;
};
State& state();

// Developer diagnostics: standard error, only when QUILLBROOK_DEBUG is set.
void debugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The Win32 virtual-key code of an SDL key, or 0 for a key the kit does not know.
int virtualKey(SDL_Keycode key);

// Where a frame of frameW by frameH lands in an output of outW by outH, scaled with its aspect kept
// and centred (SDL's own letterbox rule for a logical size).
SDL_Rect letterbox(int outW, int outH, int frameW, int frameH);

// The rectangle of window pixels where the frame shows: the whole window, or the letterbox.
SDL_Rect frameArea();
// Repaints the window from the last frame, letterboxed into the window as it is now, with `over` drawn
// on it before it shows: through the intro's renderer, or into the window's surface where it has none.
using Overlay = std::function<void(SDL_Renderer* renderer, SDL_Surface* surface)>;
void repaint(const Overlay& over = {});
// Whether an accelerated renderer exists (a software OpenGL does not count); asked once per process.
bool acceleratedRendering();

// A menu item's text as Win32 writes it: '&' marks the mnemonic ("&&" is a plain '&'), a tab starts
// the right-aligned shortcut text.
struct MenuLabel {
    std::string text;
    std::string shortcut;
    int mnemonic = -1;  // index into text, or -1
};
MenuLabel parseMenuLabel(const std::string& raw);
// Where a menu of w by h opens for the point `at` in an area of areaW by areaH: at the point, or on the
// point's other side where it would leave the area, as the platform's menus do at the screen's edges.
SDL_FPoint menuPlacement(SDL_FPoint at, float w, float h, float areaW, float areaH);

// The display rectangle (screen pixels) that holds the intro's window, or the first display.
SDL_Rect displayBounds();

// Where the popup menu opens for the program's point (screen pixels as the program knows them): in
// full screen the point of the last right click, letterbox bars included, when the program asks there.
SDL_Point menuAnchor(int screenX, int screenY);

// Waits up to timeoutMs (-1: for ever) for the next SDL event, as SDL_WaitEventTimeout does, but on X11
// without SDL's wake-up events (see sdl_x11.cpp); 0 also when the intro's window was found destroyed.
// `window` is any window of the process, for the display.
int waitForEvent(SDL_Event* event, int timeoutMs, SDL_Window* window);
// The intro's window on X11: watched from its creation, so that its destruction from outside is a close.
void x11WatchWindow(SDL_Window* window);
void x11MarkDialog(SDL_Window* window);  // before it is shown: a dialog to the window manager
void x11PlaceByClient(SDL_Window* window);  // before it is shown: its position names its client area
void x11PlaceByFrame(SDL_Window* window);   // once shown: back to the default gravity, for SDL's moves
// The window manager's frame around a normal window, known before any is shown; false without one.
bool x11FrameExtents(int* left, int* top, int* right, int* bottom);
void x11BeforeDestroy();  // just before SDL destroys the intro's window
void x11ForgetWindow();
void x11Forget();      // at shutdown: the display connection goes away
bool x11WindowLost();  // true once after the intro's window was destroyed from outside
bool x11IntroGone();   // whether it was, however often asked: prompts over it end

// The wake pipe (sdl_wake.cpp). wakeStart before SDL_Init takes SIGINT and SIGTERM; wakeWatchEvents
// after it: ownWait where the kit polls the display connection itself (X11), else a thread turns signals
// into SDL_QUIT for SDL's own wait. wakeStop before SDL_Quit.
void wakeStart();
void wakeWatchEvents(bool ownWait);
void wakeStop();
int wakeDescriptor();  // to poll beside the display connection; -1 where SDL waits by itself
bool wakeDrain();      // empties the pipe; true when another thread queued an event
// Whether SIGINT or SIGTERM has come: the intro is closing, and waits for the window manager are skipped.
bool endingSignalled();
// On Wayland: watches the compositor's connection, as the intro's window has it (sdl_wake.cpp).
void wakeWatchCompositor(SDL_Window* window);
void takeSignals();    // a signal that came becomes SDL_QUIT

// Translates one SDL event; false for events that mean nothing to the kit.
bool translateEvent(const SDL_Event& in, Event* out);

// The pixels of a row of `width` pixels of `pixelBytes` each that differ between two copies of it, as
// the span from the first to the last that differs (empty when none does).
State::Span changedSpan(const std::uint8_t* before, const std::uint8_t* now, int width, int pixelBytes);

// A row of 5-6-5 pixels as XRGB, each pixel as rgb565ToXrgb widens it.
void widenRow(const std::uint8_t* from, std::uint8_t* to, int width);

// Reads back what the window shows (the last frame as presented), as 0x00RRGGBB pixels of the window's
// output size. For tests and screenshots.
bool readWindowPixels(std::vector<std::uint32_t>* pixels, int* w, int* h);

// The backend's table entries, for sdl_backend.cpp.
bool createWindow(const char* title, int clientX, int clientY, int clientW, int clientH);
void destroyWindow();
void setIcon(const std::uint32_t* argb, int size);
void setMinimumSize(int outerW, int outerH);
void applyMinimumSize();  // again once the frame's size is known
void setWindowGeometry(int clientX, int clientY, int clientW, int clientH);
void showWindow(bool show);
void minimizeWindow();
void restoreWindow();
void setFullScreen(bool on, int w, int h);
void frameBorders(int* left, int* top, int* right, int* bottom);
void desktopSize(int* w, int* h);
int desktopBitsPerPixel();
void setCursorVisible(bool visible);
bool pollEvent(Event* event);
bool waitEvent(Event* event);
void present(const Frame& frame);
void messageBox(const char* text, const char* caption, unsigned flags);
unsigned popupMenu(const std::vector<MenuItem>& items, int screenX, int screenY);
bool deviceDialog(const char* title, const std::vector<DialogDriver>& drivers, DialogChoice* choice);
bool openAudio(int rate, AudioPull pull, void* user);
void closeAudio();   // ends the stream; the device stays open for the next one
void releaseAudio(); // closes the device itself
void lockAudio();
void unlockAudio();
// The sound server's own stream (sdl_pulse.cpp), pulling state().pull like SDL's device does.
bool pulseStart(int rate);  // false where no server answers
bool pulseRunning();
void pulseLock();
void pulseUnlock();  // and drops what the server has queued: the change is heard at once
void pulseStop();

}  // namespace kit::sdl
