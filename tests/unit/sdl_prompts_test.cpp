// The SDL backend's modal prompts on a real SDL window (tests/unit/sdl_fixture.h): the popup menu,
// the device dialog, prompts that end with the intro's window, and message boxes without a display.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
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
    if (videoDriverIs("wayland")) GTEST_SKIP() << "drawn inside the intro's window";
    // Opened at the display's bottom-right corner the menu flips above and to the left of the point,
    // whole, whatever the size of the intro's window: its rows are where a click finds them.
    SDL_Rect d = kit::sdl::displayBounds();
    const int ax = d.x + d.w - 1, ay = d.y + d.h - 1;
    const int menuH = kRowExit + 13;  // the last row's centre, half a row and the frame below it
    const int introX = kit::sdl::state().knownX, introY = kit::sdl::state().knownY;
    // Resized as the kit resizes it, place and size together: the client area stays where it was.
    sdl().setWindowGeometry(introX, introY, 120, 90);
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
    std::vector<std::function<void()>> cancels = {[&] { pushKey(SDLK_ESCAPE); }};
    // The dialog's own close box, where it is a window of its own (on Wayland it is drawn inside the
    // intro's window, its close box in its own title bar).
    if (!videoDriverIs("wayland"))
        cancels.push_back([&] {
            SDL_Event e{};
            e.type = SDL_WINDOWEVENT;
            e.window.windowID = nextWindowId();
            e.window.event = SDL_WINDOWEVENT_CLOSE;
            push(e);
        });
    for (const auto& cancel : cancels) {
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
    if (!videoDriverIs("x11")) GTEST_SKIP() << "X11 only";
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

}  // namespace
