// Input: SDL events translated into the kit's events; the rest are dropped.
#include <algorithm>
#include <cmath>

#include "backend/sdl/sdl_internal.h"

namespace kit::sdl {

namespace {

bool windowEvent(const SDL_WindowEvent& in, Event* out) {
    State& s = state();
    if (s.window && in.windowID != 0 && in.windowID != SDL_GetWindowID(s.window)) return false;
    switch (in.event) {
    case SDL_WINDOWEVENT_CLOSE: out->type = EventType::CloseRequest; return true;
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        // The window as it is now, not as the event saw it: an event queued before a later change is
        // stale, and a burst of them (a drag) comes down to one.
        int w = in.data1, h = in.data2;
        if (s.window) SDL_GetWindowSize(s.window, &w, &h);
        // Full screen covers the display whatever the client size; a size the kit knows is an echo
        // (SDL reports every change twice, and confirms the kit's own ones late).
        if (s.fullScreen || (w == s.knownW && h == s.knownH)) return false;
        s.knownW = w;
        s.knownH = h;
        out->type = EventType::Resized;
        out->w = w;
        out->h = h;
        return true;
    }
    case SDL_WINDOWEVENT_MOVED: {
        int x = in.data1, y = in.data2;
        if (s.window) SDL_GetWindowPosition(s.window, &x, &y);
        if (s.fullScreen || (x == s.knownX && y == s.knownY)) return false;
        s.knownX = x;
        s.knownY = y;
        out->type = EventType::Moved;
        out->x = x;
        out->y = y;
        return true;
    }
    case SDL_WINDOWEVENT_MINIMIZED: out->type = EventType::Minimized; return true;
    case SDL_WINDOWEVENT_RESTORED: out->type = EventType::Restored; return true;
    case SDL_WINDOWEVENT_EXPOSED:
        // Show the last frame at once: the program may be paused and draw nothing for a while.
        repaint();
        applyMinimumSize();
        out->type = EventType::Exposed;
        return true;
    default: return false;
    }
}

}  // namespace

bool translateEvent(const SDL_Event& in, Event* out) {
    State& s = state();
    Event e;
    switch (in.type) {
    case SDL_QUIT:  // a signal (Ctrl+C, a kill): ask to close like the close box does
        e.type = EventType::CloseRequest;
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        e.vk = virtualKey(in.key.keysym.sym);
        if (!e.vk) return false;
        e.type = in.type == SDL_KEYDOWN ? EventType::KeyDown : EventType::KeyUp;
        e.alt = (in.key.keysym.mod & KMOD_ALT) != 0;
        break;
    case SDL_MOUSEBUTTONUP:
        if (in.button.button != SDL_BUTTON_RIGHT) return false;
        if (s.window && in.button.windowID != 0 && in.button.windowID != SDL_GetWindowID(s.window)) return false;
        e.type = EventType::RightClick;
        e.x = in.button.x;
        e.y = in.button.y;
        if (s.fullScreen) {
            // Window pixels through the letterbox into the frame; a click on a bar lands on the nearest
            // edge of the frame (the program knows no bars), and the menu still opens at the click itself.
            SDL_Rect a = frameArea();
            if (a.w > 0 && a.h > 0) {
                e.x = int(std::floor(double(in.button.x - a.x) * s.fullW / a.w));
                e.y = int(std::floor(double(in.button.y - a.y) * s.fullH / a.h));
            }
            e.x = std::clamp(e.x, 0, std::max(0, s.fullW - 1));
            e.y = std::clamp(e.y, 0, std::max(0, s.fullH - 1));
        }
        s.click = {true, in.button.x, in.button.y, e.x, e.y};
        break;
    case SDL_WINDOWEVENT:
        if (!windowEvent(in.window, &e)) return false;
        break;
    default: return false;
    }
    *out = e;
    return true;
}

// A window destroyed from outside is a close, as its close box would be.
bool windowLost(Event* event) {
    if (!x11WindowLost()) return false;
    *event = Event{};
    event->type = EventType::CloseRequest;
    return true;
}

bool pollEvent(Event* event) {
    if (windowLost(event)) return true;
    takeSignals();
    SDL_Event in;
    while (SDL_PollEvent(&in))
        if (translateEvent(in, event)) return true;
    return false;
}

bool waitEvent(Event* event) {
    SDL_Event in;
    for (;;) {
        if (windowLost(event)) return true;
        // Blocks until input, a signal or the window's loss: a minimised intro sleeps.
        if (waitForEvent(&in, -1, state().window) && translateEvent(in, event)) return true;
    }
}

}  // namespace kit::sdl
