// The prompts (popup menu, device dialog, message box) are top-level windows of their own, as the
// platform's menus and dialogs are: whole at any size of the intro's window, in a window or in full
// screen. Each runs a modal loop with a Dear ImGui context of its own, drawn by SDL's software
// renderer, while the intro's window keeps showing its last frame.
// On Wayland a client can neither place a window of its own nor (with SDL 2.26) make a popup, so
// there the prompts are drawn inside the intro's own surface, over its last frame, a dialog with a
// title bar of its own.
#pragma once
#include <imgui.h>

#include <deque>
#include <string>
#include <vector>

#include "backend/sdl/sdl_internal.h"

namespace kit::sdl {

class ModalLoop {
public:
    enum class Kind { Menu, Dialog };
    ModalLoop(Kind kind, const char* title);
    ~ModalLoop();
    ModalLoop(const ModalLoop&) = delete;
    ModalLoop& operator=(const ModalLoop&) = delete;

    bool ok() const { return ok_; }
    // The intro's window was destroyed from outside: the prompt ends with it (none opens over it). So
    // does a prompt inside the intro's surface that can no longer draw there.
    bool ownerGone() const { return x11IntroGone() || lost_; }
    // Whether the prompt is drawn inside the intro's surface (and so draws its own title bar).
    bool inside() const { return inside_; }
    // Where the prompt may go, in screen pixels: the display, or the intro's window for one inside it.
    SDL_Rect bounds() const;
    // Sizes the window to what the last frame drew (the UI at its natural size), places its top-left
    // corner at x, y (screen pixels, kept within bounds()) and shows it.
    void show(int x, int y);
    // Where the prompt's UI goes in the pixels it is drawn in, and its size once shown.
    ImVec2 origin() const { return origin_; }
    ImVec2 shownSize() const { return shownSize_; }
    // The name of the prompt's ImGui window: inside the intro's surface it carries the title.
    std::string windowName(const char* id) const { return (inside_ ? title_ : std::string()) + "###" + id; }
    // The UI's size as the prompt's frames lay it out.
    void fit(ImVec2 size) { uiSize_ = size; }
    // Runs frames laid out but not drawn until the UI's size settles (ImGui sizes a window to its
    // contents over the first frames), then shows the window at x, y as `place` computes it from the size.
    template <class Draw, class Place>
    void layOutAndShow(Draw draw, Place place) {
        for (int i = 0; i < 3; ++i) {
            beginFrame();
            draw();
            endFrame(false);
        }
        SDL_Point at = place(uiSize_);
        show(at.x, at.y);
    }

    // The next input event, or false when this turn has none. Nothing is taken before the prompt has
    // been drawn where it shows (so that clicks meet the UI where it is), and an idle loop waits
    // instead of spinning.
    // The intro's own repaints and the window events meant for the kit are dealt with here.
    bool next(SDL_Event* event);
    // Keys typed faster than the frames come are each handled, in order: the prompt queues them as they
    // arrive and takes the next one only when ImGui is done with the one before.
    void queueKey(const SDL_Keysym& key) { typed_.push_back(key); }
    bool nextKey(SDL_Keysym* key);
    // Hands a key to ImGui, pressed for one frame and released for the next.
    void feedKey(SDL_Scancode key);
    bool keysPending() const { return !typed_.empty() || !keys_.empty() || keyDown_ != SDL_SCANCODE_UNKNOWN; }

    void beginFrame();         // a new ImGui frame with the loop's own mouse and keys
    void endFrame(bool draw);  // the UI drawn into the prompt's window (or only laid out)
    ImVec2 mouse() const { return mouse_; }  // in the prompt's window pixels
    SDL_Window* window() const { return window_; }

private:
    void take(const SDL_Event& event);
    bool bindInside();  // inside the intro's surface: ImGui draws with a renderer over what shows
    void keepCentred();  // inside the intro's surface: a dialog stays centred as the window changes

    Kind kind_;
    bool ok_ = false;
    bool shown_ = false;
    bool inside_ = false;
    bool lost_ = false;
    std::string title_;
    SDL_Window* window_ = nullptr;      // the prompt's own window, or the intro's for one inside it
    SDL_Renderer* renderer_ = nullptr;  // the prompt's own (inside: a software one over the surface)
    SDL_Surface* surface_ = nullptr;    // inside: the window surface renderer_ draws into
    int surfaceW_ = 0, surfaceH_ = 0;
    SDL_Renderer* bound_ = nullptr;     // the renderer ImGui's backend was started with
    ImVec2 origin_, shownSize_;
    ImGuiContext* context_ = nullptr;
    bool platformReady_ = false;
    ImVec2 uiSize_;
    int cursor_ = SDL_ENABLE;
    bool drawnShown_ = false;  // a frame was drawn since the prompt was shown
    int busy_ = 0;  // frames still to draw before waiting: ImGui needs a couple to follow input
    bool waited_ = false;
    ImVec2 mouse_;
    bool down_[3] = {};
    bool pressed_[3] = {};  // pressed since the last frame: a click shorter than a frame still counts
    std::deque<SDL_Keysym> typed_;
    std::deque<SDL_Scancode> keys_;
    SDL_Scancode keyDown_ = SDL_SCANCODE_UNKNOWN;
    std::vector<SDL_Event> deferred_;  // window events for the kit, handed back after the loop
};

// Where a dialog of `size` goes: centred on the intro's window (on the display while it is hidden),
// in screen pixels (sdl_dialog.cpp).
SDL_Point centredOnIntro(ImVec2 size);

// The flags of a dialog's or message box's ImGui window: sized to its contents and fixed in place,
// with a title bar only where no window frame carries the title.
inline ImGuiWindowFlags promptWindowFlags(const ModalLoop& loop) {
    const ImGuiWindowFlags fixed = ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse;
    return fixed | (loop.inside() ? ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar : ImGuiWindowFlags_NoDecoration);
}

}  // namespace kit::sdl
