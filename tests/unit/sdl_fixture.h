// The SDL backend's tests on a real SDL window: an X display when DISPLAY is set (scripts/smoke-sdl
// gives one), else SDL's offscreen video driver. Events are injected with SDL_PushEvent. Shared by the
// window tests (sdl_window_test.cpp) and the prompt tests (sdl_prompts_test.cpp).
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "backend/sdl/sdl_internal.h"

namespace sdltest {

using kit::Event;
using kit::EventType;
using kit::PixelFormat;

inline const kit::Backend& sdl() { return kit::sdlBackend(); }

inline bool haveDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

// Whether SDL runs on the video driver of that name (after init).
inline bool videoDriverIs(const char* name) {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::string(driver) == name;
}

// Without a display SDL would try its drivers one by one; go straight to the one that works anywhere,
// with the software renderer (OpenGL there draws into a surface that keeps its first size).
inline void chooseVideoDriver() {
    if (haveDisplay()) return;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
}
inline void forgetVideoDriver() {
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
}

class SdlWindowTest : public ::testing::Test {
protected:
    static constexpr int kW = 320, kH = 240;

    void SetUp() override {
        chooseVideoDriver();
        if (!sdl().init()) GTEST_SKIP() << "no SDL video: " << SDL_GetError();
        if (!sdl().createWindow("kit test", 40, 50, kW, kH)) GTEST_SKIP() << "no SDL window: " << SDL_GetError();
        sdl().showWindow(true);
        drain();
    }
    void TearDown() override {
        sdl().shutdown();
        forgetVideoDriver();
    }

    // Takes the kit events that are waiting now.
    std::vector<Event> drain() {
        std::vector<Event> got;
        SDL_PumpEvents();
        Event e;
        while (sdl().pollEvent(&e)) got.push_back(e);
        return got;
    }
    // Pumps events until `done` holds (a window manager answers in its own time), for at most `tries`
    // turns of 10 ms; false if it never does.
    bool pumpUntil(const std::function<bool()>& done, std::vector<Event>* seen = nullptr, int tries = 200) {
        for (int i = 0; i < tries; ++i) {
            for (const Event& e : drain())
                if (seen) seen->push_back(e);
            if (done()) return true;
            SDL_Delay(10);
        }
        return false;
    }
    SDL_Window* window() const { return kit::sdl::state().window; }
    Uint32 windowId() const { return SDL_GetWindowID(window()); }
    // The id SDL gives the next window it makes (they count up): a prompt's own, before it exists.
    static Uint32 nextWindowId() {
        SDL_Window* w = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN);
        const Uint32 id = SDL_GetWindowID(w);
        SDL_DestroyWindow(w);
        return id + 1;
    }
    int windowW() const {
        int w = 0, h = 0;
        SDL_GetWindowSize(window(), &w, &h);
        return w;
    }

    void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    void pushKey(SDL_Keycode key, Uint16 mod = KMOD_NONE) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = windowId();
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = key;
        e.key.keysym.mod = mod;
        push(e);
    }
    void pushButton(Uint32 type, Uint8 button, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = windowId();
        e.button.button = button;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
        push(e);
    }
    void pushClick(int x, int y) {
        pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, x, y);
        pushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, x, y);
    }
    // A window event on the intro's window.
    SDL_Event windowEvent(Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = windowId();
        e.window.event = what;
        return e;
    }
    void pushWindowEvent(Uint8 what) { push(windowEvent(what)); }
};

}  // namespace sdltest
