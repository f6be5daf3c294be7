// What the files of the SDL backend share: one process-wide state and the helpers that cross files.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "backend/backend.h"

namespace kit::sdl {

struct State {
    bool initialized = false;
    std::uint64_t origin = 0;  // SDL_GetTicks64 at init: the kit's "system start"

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;

    // The last frame, kept so that repaints and modal loops can show it again.
    SDL_Texture* texture = nullptr;
    int textureW = 0, textureH = 0;
    PixelFormat textureFormat = PixelFormat::XRGB8888;
    bool haveFrame = false;

    bool fullScreen = false;
    int fullW = 0, fullH = 0;  // the frame size shown letterboxed in full screen

    // The client geometry as the kit knows it. SDL confirms geometry changes later, as events; those
    // that only repeat what the kit set itself are dropped (the kit has already sent WM_SIZE/WM_MOVE).
    int knownX = 0, knownY = 0, knownW = 0, knownH = 0;

    std::vector<std::uint32_t> icon;  // 0xAARRGGBB, kept until a window exists to carry it
    int iconSize = 0;

    SDL_AudioDeviceID audio = 0;
    AudioPull pull = nullptr;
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

// Draws the last frame (letterboxed in full screen) over a cleared target, without presenting.
// With the logical size off, `area` (window pixels) is used for full screen; null means "as SDL maps it".
void drawLastFrame(const SDL_Rect* area);
// The rectangle of window pixels where the frame shows: the whole window, or the letterbox.
SDL_Rect frameArea();
// Repaints the window from the last frame (an exposed window).
void repaint();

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

// Translates one SDL event; false for events that mean nothing to the kit.
bool translateEvent(const SDL_Event& in, Event* out);

// Dear ImGui's context lives with the renderer: made on first use, destroyed with the window.
bool ensureImGui();
void destroyImGui();

// Reads back what the window shows (the last frame as presented), as 0x00RRGGBB pixels of the window's
// output size. For tests and screenshots.
bool readWindowPixels(std::vector<std::uint32_t>* pixels, int* w, int* h);

// The backend's table entries, for sdl_backend.cpp.
bool createWindow(const char* title, int clientX, int clientY, int clientW, int clientH);
void destroyWindow();
void setIcon(const std::uint32_t* argb, int size);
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
void closeAudio();
void lockAudio();
void unlockAudio();

}  // namespace kit::sdl
