// The SDL backend's window on a real SDL window (tests/unit/sdl_fixture.h): frames shown pixel for
// pixel, input translated, only the geometry the kit did not set reported, full screen's letterbox,
// the frame known before the first show, and the audio stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/unit/sdl_fixture.h"

namespace {

using namespace sdltest;
using kit::Event;
using kit::EventType;
using kit::PixelFormat;

// A frame whose rows are wider than its pixels, as surfaces' pitches are.
struct TestFrame {
    std::vector<std::uint8_t> bytes;
    kit::Frame frame;
};
TestFrame gradient(int w, int h, PixelFormat format) {
    TestFrame t;
    int bpp = format == PixelFormat::RGB565 ? 2 : 4;
    int pitch = w * bpp + 24;
    t.bytes.assign(static_cast<std::size_t>(pitch) * h, 0xEE);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &t.bytes[static_cast<std::size_t>(y) * pitch + x * bpp];
            if (format == PixelFormat::RGB565) {
                std::uint16_t v = std::uint16_t(((x * 31 / (w - 1)) << 11) | ((y * 63 / (h - 1)) << 5) | ((x + y) * 31 / (w + h - 2)));
                std::memcpy(p, &v, 2);
            } else {
                std::uint32_t v = std::uint32_t(((x * 255 / (w - 1)) << 16) | ((y * 255 / (h - 1)) << 8) | ((x + y) * 255 / (w + h - 2)));
                std::memcpy(p, &v, 4);
            }
        }
    t.frame = {t.bytes.data(), w, h, pitch, format};
    return t;
}
// The colour a test frame has at x, y as 0x00RRGGBB, cut to the format's precision.
std::uint32_t pixelAt(const TestFrame& t, int x, int y) {
    const std::uint8_t* p = &t.bytes[static_cast<std::size_t>(y) * t.frame.pitch];
    if (t.frame.format == PixelFormat::RGB565) {
        std::uint16_t v;
        std::memcpy(&v, p + x * 2, 2);
        return std::uint32_t(((v >> 11) & 31) << 19 | ((v >> 5) & 63) << 10 | (v & 31) << 3);
    }
    std::uint32_t v;
    std::memcpy(&v, p + x * 4, 4);
    return v & 0xFFFFFF;
}
std::uint32_t cutTo565(std::uint32_t rgb) { return rgb & 0xF8FCF8; }

// How many of the window's pixels differ from the test frame (the first few are reported), or -1 when
// the window cannot be read at the frame's size.
int wrongPixels(const TestFrame& t) {
    std::vector<std::uint32_t> shown;
    int w = 0, h = 0;
    if (!kit::sdl::readWindowPixels(&shown, &w, &h) || w != t.frame.width || h != t.frame.height) {
        ADD_FAILURE() << "window read back at " << w << "x" << h << ": " << SDL_GetError();
        return -1;
    }
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint32_t got = shown[std::size_t(y) * w + x] & 0xFFFFFF;
            const std::uint32_t want = pixelAt(t, x, y);
            if (t.frame.format == PixelFormat::RGB565) got = cutTo565(got);
            if (got != want && wrong++ < 5)
                ADD_FAILURE() << "at " << x << "," << y << std::hex << " got " << got << " want " << want;
        }
    return wrong;
}

TEST_F(SdlWindowTest, PresentsBothFormatsPixelForPixel) {
    // 565, 8888, 565 again: the texture follows the format each time.
    for (PixelFormat format : {PixelFormat::RGB565, PixelFormat::XRGB8888, PixelFormat::RGB565}) {
        TestFrame t = gradient(kW, kH, format);
        sdl().present(t.frame);
        EXPECT_EQ(wrongPixels(t), 0);
    }
}

// Frames after the first send only what changed: changes at a row's ends, in its middle and on the
// last row must all reach the window, in both formats, and the rest must stay as it was.
TEST_F(SdlWindowTest, FramesThatChangeInPlacesShowWhole) {
    for (PixelFormat format : {PixelFormat::XRGB8888, PixelFormat::RGB565}) {
        TestFrame t = gradient(kW, kH, format);
        const int bpp = format == PixelFormat::RGB565 ? 2 : 4;
        struct Change {
            int x, y, w;  // w pixels from x on row y
        } changes[][3] = {
            {{0, 0, 1}, {kW - 1, 0, 1}, {0, kH - 1, kW}},
            {{kW / 2, kH / 2, 37}, {1, 7, 2}, {kW - 17, 8, 17}},
            {{0, 3, kW}, {5, 4, 3}, {kW - 1, kH - 1, 1}},
        };
        for (int step = 0; step < 4; ++step) {
            if (step > 0)
                for (const Change& c : changes[step - 1])
                    for (int x = c.x; x < c.x + c.w; ++x) {
                        std::uint8_t* p = &t.bytes[std::size_t(c.y) * t.frame.pitch + std::size_t(x) * bpp];
                        for (int b = 0; b < bpp; ++b) p[b] = std::uint8_t(~p[b]);
                    }
            sdl().present(t.frame);
            EXPECT_EQ(wrongPixels(t), 0) << "step " << step;
        }
    }
}

TEST_F(SdlWindowTest, TranslatesInput) {
    struct Case {
        const char* name;
        SDL_Event in;
        EventType type;  // None: dropped
        int vk, x, y;
        bool alt;
    };
    auto key = [&](Uint32 type, SDL_Keycode sym, Uint16 mod) {
        SDL_Event e{};
        e.type = type;
        e.key.windowID = windowId();
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        return e;
    };
    auto button = [&](Uint32 type, Uint8 which, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = windowId();
        e.button.button = which;
        e.button.x = x;
        e.button.y = y;
        return e;
    };
    auto win = [&](Uint8 what) { return windowEvent(what); };
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_Event other = win(SDL_WINDOWEVENT_CLOSE);
    other.window.windowID = windowId() + 100;
    const Case cases[] = {
        {"alt+return", key(SDL_KEYDOWN, SDLK_RETURN, KMOD_LALT), EventType::KeyDown, 0x0D, 0, 0, true},
        {"alt+x", key(SDL_KEYDOWN, SDLK_x, KMOD_RALT), EventType::KeyDown, 'X', 0, 0, true},
        {"escape up", key(SDL_KEYUP, SDLK_ESCAPE, KMOD_NONE), EventType::KeyUp, 0x1B, 0, 0, false},
        {"keypad enter", key(SDL_KEYDOWN, SDLK_KP_ENTER, KMOD_NUM), EventType::KeyDown, 0x0D, 0, 0, false},
        {"unknown key", key(SDL_KEYDOWN, SDLK_F13, KMOD_NONE), EventType::None, 0, 0, 0, false},
        {"right release", button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 12, 34), EventType::RightClick, 0, 12, 34, false},
        {"right press", button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 12, 34), EventType::None, 0, 0, 0, false},
        {"left release", button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 12, 34), EventType::None, 0, 0, 0, false},
        {"close box", win(SDL_WINDOWEVENT_CLOSE), EventType::CloseRequest, 0, 0, 0, false},
        {"signal", quit, EventType::CloseRequest, 0, 0, 0, false},
        {"minimised", win(SDL_WINDOWEVENT_MINIMIZED), EventType::Minimized, 0, 0, 0, false},
        {"restored", win(SDL_WINDOWEVENT_RESTORED), EventType::Restored, 0, 0, 0, false},
        {"exposed", win(SDL_WINDOWEVENT_EXPOSED), EventType::Exposed, 0, 0, 0, false},
        {"focus", win(SDL_WINDOWEVENT_FOCUS_GAINED), EventType::None, 0, 0, 0, false},
        {"another window", other, EventType::None, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        Event out;
        bool mapped = kit::sdl::translateEvent(c.in, &out);
        EXPECT_EQ(mapped, c.type != EventType::None) << c.name;
        if (!mapped) continue;
        EXPECT_EQ(out.type, c.type) << c.name;
        EXPECT_EQ(out.vk, c.vk) << c.name;
        EXPECT_EQ(out.alt, c.alt) << c.name;
        EXPECT_EQ(out.x, c.x) << c.name;
        EXPECT_EQ(out.y, c.y) << c.name;
    }
}

TEST_F(SdlWindowTest, ReportsOnlyGeometryTheKitDidNotSet) {
    auto geometry = [&](Uint8 what) {
        Event out;
        return kit::sdl::translateEvent(windowEvent(what), &out) ? out : Event{};
    };
    // The kit's own change comes back as SDL's confirmations: dropped.
    sdl().setWindowGeometry(60, 70, 400, 300);
    EXPECT_EQ(geometry(SDL_WINDOWEVENT_SIZE_CHANGED).type, EventType::None);
    EXPECT_EQ(geometry(SDL_WINDOWEVENT_RESIZED).type, EventType::None);
    EXPECT_EQ(geometry(SDL_WINDOWEVENT_MOVED).type, EventType::None);

    // A change from elsewhere (the user's drag) is reported once, with the window as it is now.
    SDL_SetWindowSize(window(), 360, 280);
    Event resized = geometry(SDL_WINDOWEVENT_SIZE_CHANGED);
    EXPECT_EQ(resized.type, EventType::Resized);
    EXPECT_EQ(resized.w, 360);
    EXPECT_EQ(resized.h, 280);
    EXPECT_EQ(geometry(SDL_WINDOWEVENT_RESIZED).type, EventType::None);

    SDL_SetWindowPosition(window(), 90, 95);
    int x = 0, y = 0;
    SDL_GetWindowPosition(window(), &x, &y);
    Event moved = geometry(SDL_WINDOWEVENT_MOVED);
    if (x == 60 && y == 70) GTEST_SKIP() << "this video driver keeps no window position";
    EXPECT_EQ(moved.type, EventType::Moved);
    EXPECT_EQ(moved.x, x);
    EXPECT_EQ(moved.y, y);
}

TEST_F(SdlWindowTest, FullScreenLetterboxesFramesAndMapsClicksIntoThem) {
    const int fw = 320, fh = 200;  // wider than the 4:3 test screens: bars above and below
    int before = windowW();
    sdl().setFullScreen(true, fw, fh);
    std::vector<Event> seen;
    if (!pumpUntil([&] { return windowW() != before; }, &seen)) GTEST_SKIP() << "no full screen here (no window manager?)";
    TestFrame t = gradient(fw, fh, PixelFormat::XRGB8888);
    sdl().present(t.frame);
    pumpUntil([] { return true; }, &seen);

    int ww = 0, wh = 0;
    SDL_GetWindowSize(window(), &ww, &wh);
    SDL_Rect box = kit::sdl::letterbox(ww, wh, fw, fh);
    ASSERT_GT(box.y, 0) << "expected bars above and below";
    std::vector<std::uint32_t> shown;
    int w = 0, h = 0;
    ASSERT_TRUE(kit::sdl::readWindowPixels(&shown, &w, &h));
    ASSERT_EQ(w, ww);
    EXPECT_EQ(shown[std::size_t(box.y / 2) * w + w / 2] & 0xFFFFFF, 0u) << "the bar is black";
    std::uint32_t centre = shown[std::size_t(box.y + box.h / 2) * w + box.x + box.w / 2] & 0xFFFFFF;
    std::uint32_t want = pixelAt(t, fw / 2, fh / 2);
    for (int shift : {0, 8, 16})  // scaled with filtering: each channel close to the frame's own
        EXPECT_NEAR(int((centre >> shift) & 255), int((want >> shift) & 255), 12) << std::hex << centre << " " << want;

    // Clicks in window pixels arrive in frame pixels; a click on a bar lands on the frame's edge.
    pushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, box.x + box.w / 2, box.y + box.h / 2);
    pushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 0, 0);
    pushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, ww - 1, wh - 1);
    std::vector<Event> clicks;
    for (const Event& e : drain())
        if (e.type == EventType::RightClick) clicks.push_back(e);
    ASSERT_EQ(clicks.size(), 3u);
    EXPECT_NEAR(clicks[0].x, fw / 2, 1);
    EXPECT_NEAR(clicks[0].y, fh / 2, 1);
    EXPECT_EQ(clicks[1].x, 0);
    EXPECT_EQ(clicks[1].y, 0);
    EXPECT_EQ(clicks[2].x, fw - 1);
    EXPECT_EQ(clicks[2].y, fh - 1);
    // The menu for the last click opens where it was made, on the bar, not at the frame's corner.
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(window(), &wx, &wy);
    SDL_Point at = kit::sdl::menuAnchor(fw - 1, fh - 1);
    EXPECT_EQ(at.x, wx + ww - 1);
    EXPECT_EQ(at.y, wy + wh - 1);
    at = kit::sdl::menuAnchor(fw / 2, fh / 2);  // a point asked for otherwise maps through the letterbox
    EXPECT_NEAR(at.x, wx + box.x + box.w / 2, 2);
    EXPECT_NEAR(at.y, wy + box.y + box.h / 2, 2);

    // Back in the window: the kit hears of no size or place it did not choose.
    sdl().setFullScreen(false, 0, 0);
    EXPECT_TRUE(pumpUntil([&] { return windowW() == before; }, &seen));
    pumpUntil([&] { return false; }, &seen, 30);  // and whatever follows shortly after
    for (const Event& e : seen) {
        EXPECT_NE(e.type, EventType::Resized) << e.w << "x" << e.h;
        EXPECT_NE(e.type, EventType::Moved) << e.x << "," << e.y;
    }
}

TEST(SdlFrame, KnownBeforeTheFirstShowAndTheClientAreaLandsWhereAsked) {
    // Under a window manager the frame is known before the window is first shown (the program places
    // its window with it), and the client area lands where it was asked for, not a title bar lower.
    if (!haveDisplay()) GTEST_SKIP() << "a real display only";
    ASSERT_TRUE(sdl().init());
    if (!videoDriverIs("x11")) {
        sdl().shutdown();
        GTEST_SKIP() << "a Wayland client knows no window positions";
    }
    int before[4] = {}, after[4] = {};
    sdl().frameBorders(&before[0], &before[1], &before[2], &before[3]);
    ASSERT_TRUE(sdl().createWindow("kit frame test", 200, 150, 300, 200));
    sdl().showWindow(true);
    int x = 0, y = 0;
    for (int i = 0; i < 200; ++i) {
        SDL_PumpEvents();
        kit::Event e;
        while (sdl().pollEvent(&e)) {
        }
        SDL_GetWindowPosition(kit::sdl::state().window, &x, &y);
        if (x == 200 && y == 150) break;
        SDL_Delay(10);
    }
    sdl().frameBorders(&after[0], &after[1], &after[2], &after[3]);
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 150);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(before[i], after[i]) << "side " << i;
    sdl().shutdown();
}

}  // namespace
