// The Win32 message layer on the headless backend: sent messages reach the window procedure at
// once and posted ones when dispatched; WM_QUIT comes after the posted messages and WM_PAINT only
// when nothing else waits; accelerators become WM_COMMAND; the popup menu's loop.
#include <gtest/gtest.h>

#include <vector>

#include "backend/backend.h"
#include "backend/headless/headless.h"
#include "resource.h"
#include "windows.h"

namespace {

// Tests message order by recording what a window procedure receives. Record appends to two
// file-wide vectors, which SetUp empties once the messages from creating and showing the window
// are out of the way, so each test starts from a clean log. Tests then send, post or translate
// messages and compare the log, usually after Drain has pumped the queue.
std::vector<UINT> seen;  // what the window procedure was given, in order
std::vector<WPARAM> commands;

// Logs before handling, so messages sent from inside DefWindowProcA come after their cause. LOWORD
// drops the notification code that accelerators put in the high word of wParam, leaving the bare
// command id. The 42 shows that a sent message's result travels back to the sender.
LRESULT CALLBACK Record(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    seen.push_back(message);
    if (message == WM_COMMAND) commands.push_back(LOWORD(wParam));
    if (message == WM_USER) return 42;
    return DefWindowProcA(window, message, wParam, lParam);
}

class Win32Messages : public ::testing::Test {
protected:
    void SetUp() override {
        kit::selectBackend("headless");
        kit::headless::HeadlessConfig config;
        // One line per popup menu, used in order: the first picks 40013, the second is dismissed.
        // The popup test opens its two menus in that order.
        config.scenario = "menu 40013\nmenu none\n";
        kit::headless::configure(config);
        ASSERT_TRUE(kit::backend().init());
        // The fixture is rebuilt for each test but the window class outlives it, so registration
        // happens once per process.
        static bool registered = false;
        if (!registered) {
            WNDCLASSA wc = {};
            wc.lpfnWndProc = Record;
            wc.lpszClassName = "Messages Test";
            RegisterClassA(&wc);
            registered = true;
        }
        window = CreateWindowExA(0, "Messages Test", "test", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        ShowWindow(window, SW_SHOWNORMAL);
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);  // what showing it queued
        seen.clear();
        commands.clear();
    }
    void TearDown() override {
        DestroyWindow(window);
        MSG m;
        // Discards without dispatching, since the window is already gone; leftovers would
        // otherwise show up in the next test.
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {}
        kit::backend().shutdown();
        kit::headless::configure({});
    }

    // The messages the queue hands out, dispatching each, until it is empty.
    std::vector<UINT> Drain() {
        std::vector<UINT> order;
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            order.push_back(m.message);
            // WM_QUIT belongs to no window, so it is only noted, and the loop goes on to what
            // follows it. WM_PAINT must be dispatched: until the window is validated the queue
            // would keep offering it and the loop would not end.
            if (m.message != WM_QUIT) DispatchMessageA(&m);
        }
        return order;
    }

    HWND window = nullptr;
};

TEST_F(Win32Messages, SentAtOncePostedWhenDispatched) {
    EXPECT_EQ(SendMessageA(window, WM_USER, 0, 0), 42);
    EXPECT_EQ(seen, std::vector<UINT>{WM_USER});
    seen.clear();
    EXPECT_TRUE(PostMessageA(window, WM_USER + 1, 0, 0));
    EXPECT_TRUE(seen.empty()) << "nothing before the queue hands it out";
    EXPECT_EQ(Drain(), std::vector<UINT>{WM_USER + 1});
    EXPECT_EQ(seen, std::vector<UINT>{WM_USER + 1});
}

TEST_F(Win32Messages, QuitAfterThePostedOnesAndPaintOnlyWhenNothingElseWaits) {
    // Requested in the reverse of the expected order, so a plain first-in, first-out queue would
    // fail here.
    InvalidateRect(window, nullptr, FALSE);
    PostQuitMessage(3);
    PostMessageA(window, WM_USER + 1, 0, 0);
    PostMessageA(window, WM_USER + 2, 0, 0);
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, UINT(WM_USER + 1)) << "looking takes nothing away";
    EXPECT_EQ(Drain(), (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_QUIT, WM_PAINT}));
    EXPECT_EQ(Drain(), std::vector<UINT>{}) << "painting validated the window";
}

TEST_F(Win32Messages, AcceleratorsBecomeCommandsAndOtherKeysPassThrough) {
    HACCEL accelerators = LoadAcceleratorsA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(AcceleratorResource));
    ASSERT_NE(accelerators, nullptr);
    const struct {
        UINT message;
        WPARAM key;
        LPARAM flags;
        int handled;
        WPARAM command;
    } cases[] = {
        {WM_KEYDOWN, VK_ESCAPE, 1, 1, CmdExit},
        {WM_KEYDOWN, VK_RETURN, 1, 1, CmdGoStop},
        {WM_SYSKEYDOWN, VK_RETURN, (1 << 29) | 1, 1, CmdToggleFullScreen},
        {WM_SYSKEYDOWN, 'X', (1 << 29) | 1, 1, CmdExit},
        {WM_KEYDOWN, 'X', 1, 0, 0},          // X without Alt
        {WM_KEYUP, VK_ESCAPE, 1, 0, 0},      // only key presses
        {WM_KEYDOWN, 0x72, 1, 0, 0},         // F3: not in the table
    };
    for (const auto& c : cases) {
        commands.clear();
        // The message is built by hand and bypasses the queue. Bit 29 of the flags is the context
        // code, set while Alt is held. The command is expected as soon as the call returns, with
        // no Drain.
        MSG m = {window, c.message, c.key, c.flags, 0, {0, 0}};
        EXPECT_EQ(TranslateAcceleratorA(window, accelerators, &m), c.handled) << c.key;
        EXPECT_EQ(commands, c.handled ? std::vector<WPARAM>{c.command} : std::vector<WPARAM>{}) << c.key;
    }
}

TEST_F(Win32Messages, PopupMenuLoopIsBracketedAndItsChoicePosted) {
    HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(PopupMenuResource));
    ASSERT_NE(menu, nullptr);
    HMENU popup = GetSubMenu(menu, 0);
    EXPECT_TRUE(TrackPopupMenuEx(popup, TPM_LEFTALIGN, 10, 10, window, nullptr));
    EXPECT_EQ(seen, (std::vector<UINT>{WM_ENTERMENULOOP, WM_EXITMENULOOP})) << "the choice is not sent";
    EXPECT_TRUE(commands.empty());
    Drain();
    EXPECT_EQ(commands, std::vector<WPARAM>{CmdGoStop});

    commands.clear();
    // TPM_RETURNCMD makes the return value the chosen id, so 0 means no choice, and nothing may be
    // posted.
    EXPECT_EQ(TrackPopupMenuEx(popup, TPM_RETURNCMD, 10, 10, window, nullptr), 0) << "dismissed";
    Drain();
    EXPECT_TRUE(commands.empty());
    DestroyMenu(menu);
}

}  // namespace
