// What the kit's unit tests set up alike: the headless backend started afresh, a main window of the
// program's size, and a DirectDraw object.
#pragma once
#include <gtest/gtest.h>

#include "backend/headless/headless.h"
#include "ddraw.h"
#include "kitinternal.h"
#include "services/faults.h"
#include "windows.h"

namespace kit::testing {

// The headless backend, started with no faults pending; `keepFrames` when a test reads frames back.
inline void startHeadless(bool keepFrames = false) {
    selectBackend("headless");
    headless::HeadlessConfig config;
    config.keepFrames = keepFrames;
    headless::configure(config);
    backend().init();
    clearFaults();
}

// An overlapped window with borders of 8, 31, 8 and 8 around a client area of 640 by 480 at (108, 81).
inline HWND createTestWindow() {
    static const bool registered = [] {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "Kit Test";
        return RegisterClassA(&wc) != 0;
    }();
    if (!registered) return nullptr;
    return CreateWindowExA(0, "Kit Test", "test", WS_OVERLAPPEDWINDOW, 100, 50, 656, 519, nullptr, nullptr, nullptr,
                           nullptr);
}

// A DirectDraw object by the program's way to it (DirectDrawCreate, then IDirectDraw4); null on failure.
inline IDirectDraw4* createDirectDraw() {
    IDirectDraw* first = nullptr;
    if (DirectDrawCreate(nullptr, &first, nullptr) != DD_OK) return nullptr;
    IDirectDraw4* dd = nullptr;
    if (first->QueryInterface(IID_IDirectDraw4, reinterpret_cast<void**>(&dd)) != S_OK) dd = nullptr;
    first->Release();
    return dd;
}

}  // namespace kit::testing
