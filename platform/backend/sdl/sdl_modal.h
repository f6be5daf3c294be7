// The modal loops of the popup menu and the device dialog: Dear ImGui over the last frame, in window
// pixels, fed from SDL events that the loop takes for itself.
#pragma once
#include <imgui.h>

#include <vector>

#include "backend/sdl/sdl_internal.h"

namespace kit::sdl {

class ModalLoop {
public:
    ModalLoop();
    ~ModalLoop();
    ModalLoop(const ModalLoop&) = delete;
    ModalLoop& operator=(const ModalLoop&) = delete;

    bool ok() const { return ok_; }
    // The next input event, or false when this turn has none. Nothing is taken before the first frames
    // are on the screen (so that clicks meet the laid-out UI), and an idle loop waits instead of spinning.
    bool next(SDL_Event* event);
    void beginFrame();  // a new ImGui frame with the loop's own mouse
    void endFrame();    // the last frame, the UI over it, presented
    ImVec2 mouse() const { return mouse_; }

private:
    void take(const SDL_Event& event);

    bool ok_ = false;
    int logicalW_ = 0, logicalH_ = 0;
    int cursor_ = SDL_ENABLE;
    int frames_ = 0;
    int busy_ = 0;       // frames still to draw before waiting: ImGui needs a couple to follow input
    bool waited_ = false;
    ImVec2 mouse_;
    bool down_[3] = {};
    bool pressed_[3] = {};  // pressed since the last frame: a click shorter than a frame still counts
    std::vector<SDL_Event> deferred_;  // window events for the kit, handed back after the loop
};

}  // namespace kit::sdl
