// The SDL backend on a real SDL window: an X display when DISPLAY is set (scripts/smoke-sdl gives one),
// else SDL's offscreen video driver. Events are injected with SDL_PushEvent; pixels are read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "backend/sdl/sdl_internal.h"

namespace {

using kit::Event;
using kit::EventType;
using kit::PixelFormat;

const kit::Backend& sdl() { return kit::sdlBackend(); }

bool haveDisplay() {
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

// Without a display SDL would try its drivers one by one; go straight to the one that works anywhere,
// with the software renderer (OpenGL there draws into a surface that keeps its first size).
void chooseVideoDriver() {
    if (haveDisplay()) return;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
}
void forgetVideoDriver() {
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
    void pushWindowEvent(Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = windowId();
        e.window.event = what;
        push(e);
    }
};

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
    auto win = [&](Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = windowId();
        e.window.event = what;
        return e;
    };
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
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = windowId();
        e.window.event = what;
        Event out;
        return kit::sdl::translateEvent(e, &out) ? out : Event{};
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

// The popup as the program builds it; the test clicks at the rows it draws.
const std::vector<kit::MenuItem> kMenu = {
    {"&Go/stop", 40013, false}, {"&Single step", 40014, false}, {"", 0, true},
    {"&Change device...", 40010, false}, {"", 0, true}, {"E&xit", 40001, false},
};
// Row centres below the menu's top edge: 3 pixels of frame, 19-pixel items, 7-pixel separators.
constexpr int kRowGo = 12, kRowStep = 31, kRowSeparator = 41, kRowExit = 83;

TEST_F(SdlWindowTest, PopupMenuChoosesOrDismisses) {
    const int ax = 60, ay = 40;  // where the menu opens, client pixels
    struct Case {
        const char* name;
        std::function<void()> input;
        unsigned want;
    } cases[] = {
        {"escape", [&] { pushKey(SDLK_ESCAPE); }, 0},
        {"click elsewhere", [&] { pushClick(ax - 30, ay - 20); }, 0},
        {"right click elsewhere", [&] { pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 5, 5); }, 0},
        {"click an item", [&] { pushClick(ax + 30, ay + kRowStep); }, 40014},
        {"click the last item", [&] { pushClick(ax + 30, ay + kRowExit); }, 40001},
        {"separator, then escape", [&] { pushClick(ax + 30, ay + kRowSeparator); pushKey(SDLK_ESCAPE); }, 0},
        {"right button on an item, then escape",
         [&] {
             pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, ax + 30, ay + kRowGo);
             pushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, ax + 30, ay + kRowGo);
             pushKey(SDLK_ESCAPE);
         },
         0},
        {"mnemonic", [&] { pushKey(SDLK_c); }, 40010},
        {"down twice, enter", [&] { pushKey(SDLK_DOWN); pushKey(SDLK_DOWN); pushKey(SDLK_RETURN); }, 40014},
        {"up wraps to the end", [&] { pushKey(SDLK_UP); pushKey(SDLK_RETURN); }, 40001},
        // A key with Alt or Ctrl chooses nothing, the lit item included; the menu stays for Esc.
        {"alt+enter on Exit", [&] { pushKey(SDLK_UP); pushKey(SDLK_RETURN, KMOD_LALT); pushKey(SDLK_ESCAPE); }, 0},
        {"ctrl+enter on Exit", [&] { pushKey(SDLK_UP); pushKey(SDLK_RETURN, KMOD_RCTRL); pushKey(SDLK_ESCAPE); }, 0},
        {"alt+mnemonic", [&] { pushKey(SDLK_x, KMOD_LALT); pushKey(SDLK_ESCAPE); }, 0},
        {"enter with nothing lit", [&] { pushKey(SDLK_RETURN); }, 0},
        {"close box", [&] { pushWindowEvent(SDL_WINDOWEVENT_CLOSE); }, 0},
        {"focus lost", [&] { pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST); }, 0},
    };
    for (const Case& c : cases) {
        drain();
        c.input();
        int x = kit::sdl::state().knownX + ax, y = kit::sdl::state().knownY + ay;
        EXPECT_EQ(sdl().popupMenu(kMenu, x, y), c.want) << c.name;
    }
}

TEST_F(SdlWindowTest, PopupMenuIsAWindowOfItsOwnKeptOnTheDisplay) {
    // Opened at the display's bottom-right corner the menu flips above and to the left of the point,
    // whole, whatever the size of the intro's window: its rows are where a click finds them.
    SDL_Rect d = kit::sdl::displayBounds();
    const int ax = d.x + d.w - 1, ay = d.y + d.h - 1;
    const int menuH = kRowExit + 13;  // the last row's centre, half a row and the frame below it
    const int introX = kit::sdl::state().knownX, introY = kit::sdl::state().knownY;
    SDL_SetWindowSize(window(), 120, 90);
    drain();
    // Clicks arrive on the intro's window, in its pixels (the popup's own clicks are as good).
    pushClick(ax - 10 - introX, ay - menuH + kRowStep - introY);
    EXPECT_EQ(sdl().popupMenu(kMenu, ax, ay), 40014u);
    drain();
    pushClick(ax - 10 - introX, ay - menuH + kRowExit - introY);
    EXPECT_EQ(sdl().popupMenu(kMenu, ax, ay), 40001u);
}

TEST_F(SdlWindowTest, PopupMenuHandsWindowEventsBackToTheKit) {
    drain();
    pushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    EXPECT_EQ(sdl().popupMenu(kMenu, kit::sdl::state().knownX + 10, kit::sdl::state().knownY + 10), 0u);
    std::vector<Event> seen;
    EXPECT_TRUE(pumpUntil(
        [&] { return std::any_of(seen.begin(), seen.end(), [](const Event& e) { return e.type == EventType::Minimized; }); },
        &seen));
}

std::vector<kit::DialogDriver> testDrivers() {
    return {
        {"Primary Display Driver",
         {{"Kit Hardware Rasterizer", "hardware", {"640x480x16", "640x480x32", "800x600x16"}, true},
          {"Kit Software Rasterizer", "software", {"640x480x16"}, false}}},
    };
}

TEST_F(SdlWindowTest, DeviceDialogConfirmsOrCancels) {
    const auto drivers = testDrivers();
    // Enter confirms the starting choice, kept inside what the device offers.
    kit::DialogChoice choice;
    choice.device = 1;
    choice.mode = 5;
    choice.windowed = true;
    drain();
    pushKey(SDLK_RETURN);
    ASSERT_TRUE(sdl().deviceDialog("Select New Direct3D Driver", drivers, &choice));
    EXPECT_EQ(choice.driver, 0);
    EXPECT_EQ(choice.device, 1);
    EXPECT_EQ(choice.mode, 0);
    EXPECT_FALSE(choice.windowed) << "the software device cannot run in a window";

    kit::DialogChoice start;
    start.device = 0;
    start.mode = 2;
    start.windowed = true;
    for (auto cancel : std::vector<std::function<void()>>{[&] { pushKey(SDLK_ESCAPE); }, [&] {
             SDL_Event e{};  // the dialog's own close box
             e.type = SDL_WINDOWEVENT;
             e.window.windowID = nextWindowId();
             e.window.event = SDL_WINDOWEVENT_CLOSE;
             push(e);
         }}) {
        kit::DialogChoice c = start;
        drain();
        cancel();
        EXPECT_FALSE(sdl().deviceDialog("Select New Direct3D Driver", drivers, &c));
        EXPECT_EQ(c.mode, 2) << "a cancelled dialog leaves the choice alone";
        EXPECT_TRUE(c.windowed);
    }

    kit::DialogChoice c = start;
    drain();
    pushKey(SDLK_KP_ENTER);
    ASSERT_TRUE(sdl().deviceDialog("Select New Direct3D Driver", drivers, &c));
    EXPECT_EQ(c.mode, 2);
    EXPECT_TRUE(c.windowed);

    // The intro's close box while the dialog is up does nothing: the dialog stays for the Enter after
    // it, and the close is not handed back to the kit afterwards.
    c = start;
    drain();
    pushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    pushKey(SDLK_RETURN);
    EXPECT_TRUE(sdl().deviceDialog("Select New Direct3D Driver", drivers, &c));
    for (const Event& e : drain()) EXPECT_NE(e.type, EventType::CloseRequest);
}

TEST_F(SdlWindowTest, DeviceDialogByKeyboard) {
    // A device that can run in a window: Tab goes Driver, Device, Mode, Windowed, OK, Cancel. Keys come
    // faster than frames (all queued before the dialog's first turn) and each one counts.
    const auto drivers = testDrivers();
    struct Case {
        const char* name;
        std::vector<std::pair<SDL_Keycode, Uint16>> keys;
        bool ok;
        int mode;
        bool windowed;
    } cases[] = {
        {"Enter is OK", {{SDLK_RETURN, 0}}, true, 0, false},
        {"Tab to OK, Enter", {{SDLK_TAB, 0}, {SDLK_TAB, 0}, {SDLK_TAB, 0}, {SDLK_TAB, 0}, {SDLK_RETURN, 0}}, true, 0, false},
        {"Tab to Cancel, Enter", {{SDLK_TAB, 0}, {SDLK_TAB, 0}, {SDLK_TAB, 0}, {SDLK_TAB, 0}, {SDLK_TAB, 0}, {SDLK_RETURN, 0}}, false, 0, false},
        {"Shift+Tab wraps to Cancel", {{SDLK_TAB, KMOD_LSHIFT}, {SDLK_RETURN, 0}}, false, 0, false},
        {"Space ticks Windowed", {{SDLK_TAB, 0}, {SDLK_TAB, 0}, {SDLK_TAB, 0}, {SDLK_SPACE, 0}, {SDLK_RETURN, 0}}, true, 0, true},
        {"two quick Downs in the open list",
         {{SDLK_TAB, 0}, {SDLK_TAB, 0}, {SDLK_SPACE, 0}, {SDLK_DOWN, 0}, {SDLK_DOWN, 0}, {SDLK_RETURN, 0}, {SDLK_RETURN, 0}},
         true, 2, false},
        {"Esc closes the open list, then cancels", {{SDLK_TAB, 0}, {SDLK_TAB, 0}, {SDLK_SPACE, 0}, {SDLK_ESCAPE, 0}, {SDLK_ESCAPE, 0}}, false, 0, false},
    };
    for (const Case& c : cases) {
        kit::DialogChoice choice;  // the hardware device, 640x480x16, full screen
        drain();
        for (auto [key, mod] : c.keys) pushKey(key, mod);
        EXPECT_EQ(sdl().deviceDialog("Select New Direct3D Driver", drivers, &choice), c.ok) << c.name;
        if (!c.ok) continue;
        EXPECT_EQ(choice.mode, c.mode) << c.name;
        EXPECT_EQ(choice.windowed, c.windowed) << c.name;
    }
}

TEST_F(SdlWindowTest, PromptsEndWhenTheIntroWindowIsDestroyedFromOutside) {
    // Another client destroys the intro's X window while the device dialog is up: the dialog ends, no
    // prompt opens over the lost window afterwards, and the kit reports a close.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) GTEST_SKIP() << "X11 only";
    if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "no xdotool";
    SDL_SetWindowTitle(window(), "kit test: destroyed from outside");
    const std::string destroy = "xdotool search --name '^kit test: destroyed from outside$' windowclose";
    std::atomic<bool> ended{false};
    std::thread other([&] {
        SDL_Delay(300);
        EXPECT_EQ(std::system(destroy.c_str()), 0);
        // A dialog that outlived its window would be confirmed by these, after ten seconds.
        for (int i = 0; i < 1000 && !ended; ++i) SDL_Delay(10);
        for (int i = 0; i < 2 && !ended; ++i) pushKey(SDLK_RETURN);
    });
    const auto drivers = testDrivers();
    kit::DialogChoice c;
    EXPECT_FALSE(sdl().deviceDialog("Select New Direct3D Driver", drivers, &c)) << "the dialog outlived its window";
    EXPECT_FALSE(sdl().deviceDialog("Select New Direct3D Driver", drivers, &c)) << "a dialog opened over no window";
    ended = true;
    other.join();
    std::vector<Event> seen;
    EXPECT_TRUE(pumpUntil(
        [&] { return std::any_of(seen.begin(), seen.end(), [](const Event& e) { return e.type == EventType::CloseRequest; }); },
        &seen));
}

TEST(SdlFrame, KnownBeforeTheFirstShowAndTheClientAreaLandsWhereAsked) {
    // Under a window manager the frame is known before the window is first shown (the program places
    // its window with it), and the client area lands where it was asked for, not a title bar lower.
    if (!haveDisplay()) GTEST_SKIP() << "a real display only";
    ASSERT_TRUE(sdl().init());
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

TEST(SdlMessageBox, FallsBackToStandardErrorWithoutADisplay) {
    if (haveDisplay()) GTEST_SKIP() << "a real box would wait for a click";
    chooseVideoDriver();
    ASSERT_TRUE(sdl().init());
    testing::internal::CaptureStderr();
    sdl().messageBox("No DirectDraw\n\nThis sample will now exit.", "Quillbrook", 0x10);
    std::string err = testing::internal::GetCapturedStderr();
    sdl().shutdown();
    forgetVideoDriver();
    EXPECT_NE(err.find("Quillbrook: No DirectDraw\n\nThis sample will now exit.\n"), std::string::npos) << err;
}

struct Pulled {
    std::atomic<int> calls{0};
    std::atomic<int> frames{0};
    std::atomic<bool> locked{false};         // the test holds the audio lock
    std::atomic<int> pulledWhileLocked{0};
    std::atomic<int> pulledAfterClose{0};
    std::atomic<bool> closed{false};
};
void pullInto(void* user, std::int16_t* out, int frames) {
    auto* p = static_cast<Pulled*>(user);
    if (p->locked) p->pulledWhileLocked++;
    if (p->closed) p->pulledAfterClose++;
    for (int i = 0; i < frames * 2; ++i) out[i] = std::int16_t(i & 1 ? -1000 : 1000);
    p->frames += frames;
    p->calls++;
}
// Waits until the pull has run `target` times, for at most 3 s.
bool pulledUpTo(const Pulled& p, int target) {
    for (int i = 0; i < 300 && p.calls < target; ++i) SDL_Delay(10);
    return p.calls >= target;
}

TEST(SdlAudio, PullsStereoUntilClosedAndLocksOutThePull) {
    chooseVideoDriver();
    ASSERT_TRUE(sdl().init());
    Pulled pulled;
    // With no sound card this goes through SDL's silent driver, which still pulls in real time.
    ASSERT_TRUE(sdl().openAudio(44100, pullInto, &pulled));
    ASSERT_TRUE(pulledUpTo(pulled, 2));
    EXPECT_GT(pulled.frames.load(), 0);

    // The pull never runs while the lock is held: flagged from inside the pull, the flag raised after
    // the lock is taken and lowered before it is given back; the device then goes on pulling.
    sdl().lockAudio();
    pulled.locked = true;
    const int locked = pulled.calls;
    pulled.locked = false;
    sdl().unlockAudio();
    ASSERT_TRUE(pulledUpTo(pulled, locked + 2));
    EXPECT_EQ(pulled.pulledWhileLocked.load(), 0);

    // Closed, the stream is out of the device's reach at once: the callback (which runs under the
    // device's lock) can no longer reach the pull once closeAudio has returned.
    sdl().lockAudio();
    sdl().closeAudio();
    pulled.closed = true;
    sdl().unlockAudio();
    EXPECT_EQ(kit::sdl::state().pull, nullptr);
    const int closed = pulled.calls;

    // The next stream at the same rate plays on the same device: no new device, no start-up gap.
    const SDL_AudioDeviceID device = kit::sdl::state().audio;
    pulled.closed = false;
    ASSERT_TRUE(sdl().openAudio(44100, pullInto, &pulled));
    EXPECT_EQ(kit::sdl::state().audio, device);
    ASSERT_TRUE(pulledUpTo(pulled, closed + 2));
    EXPECT_EQ(pulled.pulledAfterClose.load(), 0);
    sdl().closeAudio();
    sdl().shutdown();
    forgetVideoDriver();
}

}  // namespace
