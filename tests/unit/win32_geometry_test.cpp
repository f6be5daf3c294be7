// Window geometry at the ends of int: whatever the program or the backend asks for, the outer
// rectangle stays within what a screen can hold, and no sum of its sides overflows.
#include <gtest/gtest.h>

#include <climits>

#include "backend/headless/headless.h"
#include "tests/unit/kit_fixture.h"
#include "win32/win32.h"

namespace {

class WindowGeometry : public ::testing::Test {
protected:
    void SetUp() override {
        kit::testing::startHeadless();
        window = kit::testing::createTestWindow();
        ASSERT_NE(window, nullptr);
        ShowWindow(window, SW_SHOWNORMAL);  // events go to the visible window
    }
    void TearDown() override { DestroyWindow(window); }

    RECT outer() {
        RECT r = {};
        EXPECT_TRUE(GetWindowRect(window, &r));
        return r;
    }
    HWND window = nullptr;
};

void expectOnAScreen(const RECT& r, const char* what) {
    EXPECT_GE(r.left, -32768) << what;
    EXPECT_LE(r.left, 32767) << what;
    EXPECT_GE(r.top, -32768) << what;
    EXPECT_LE(r.top, 32767) << what;
    EXPECT_GE(r.right - r.left, 0) << what;
    EXPECT_LE(r.right - r.left, 65535) << what;
    EXPECT_GE(r.bottom - r.top, 0) << what;
    EXPECT_LE(r.bottom - r.top, 65535) << what;
}

TEST_F(WindowGeometry, BackendEventsAtTheEndsOfIntStayOnAScreen) {
    const struct {
        kit::EventType type;
        int a, b;
    } events[] = {
        {kit::EventType::Moved, INT_MAX, INT_MAX},   {kit::EventType::Resized, 640, 480},
        {kit::EventType::Moved, INT_MIN, INT_MIN},   {kit::EventType::Resized, INT_MAX, INT_MAX},
        {kit::EventType::Moved, INT_MAX, INT_MIN},   {kit::EventType::Resized, INT_MIN, INT_MIN},
    };
    for (const auto& e : events) {
        kit::Event event;
        event.type = e.type;
        (e.type == kit::EventType::Moved ? event.x : event.w) = e.a;
        (e.type == kit::EventType::Moved ? event.y : event.h) = e.b;
        win32::handleEvent(event);
        expectOnAScreen(outer(), e.type == kit::EventType::Moved ? "moved" : "resized");
    }
    // The last move put the corner at the far ends; the last resize at the smallest track size.
    EXPECT_EQ(outer().left, 32767);
    EXPECT_EQ(outer().top, -32768);
    EXPECT_EQ(outer().right - outer().left, 17);
    // The backend's window follows the rectangle the kit kept.
    const kit::headless::WindowState native = kit::headless::windowState();
    EXPECT_EQ(native.x, 32767 + 8);
    EXPECT_EQ(native.w, 1);
}

TEST_F(WindowGeometry, SetWindowPosAtTheEndsOfIntStaysOnAScreen) {
    ASSERT_TRUE(SetWindowPos(window, nullptr, INT_MAX, INT_MIN, INT_MAX, INT_MAX, SWP_NOZORDER));
    RECT r = outer();
    expectOnAScreen(r, "far corner, widest");
    EXPECT_EQ(r.left, 32767);
    EXPECT_EQ(r.top, -32768);
    EXPECT_EQ(r.right - r.left, 65535);
    RECT client;
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.right, 65535 - 16);

    ASSERT_TRUE(SetWindowPos(window, nullptr, 10, 20, INT_MIN, -5, SWP_NOZORDER));
    r = outer();
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.right - r.left, 0);
    EXPECT_EQ(r.bottom - r.top, 0);
    ASSERT_TRUE(SetWindowPos(window, nullptr, INT_MIN, 0, 0, 0, SWP_NOZORDER | SWP_NOSIZE));
    EXPECT_EQ(outer().left, -32768);
}

}  // namespace
