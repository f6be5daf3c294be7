// Frames allocate nothing: after a few frames to settle, RenderFrame (the blits, the firework
// through the software device, the present on the headless backend) makes no call of operator new,
// full screen in both formats and in a window twice the usual size. The replaced operator new
// serves the whole test program; it only counts while a test asks it to.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "backend/headless/headless.h"
#include "kitinternal.h"
#include "scene/scene.h"
#include "shell/app.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void* allocate(std::size_t size, std::size_t alignment = 0) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    if (size == 0) size = 1;
    void* p = alignment > alignof(std::max_align_t)
                  ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                  : std::malloc(size);
    return p;
}

// Out of line, so that the compiler does not pair a visible `new` with a visible free().
[[gnu::noinline]] void release(void* p) noexcept { std::free(p); }

}  // namespace

void* operator new(std::size_t size) {
    if (void* p = allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) {
    if (void* p = allocate(size, static_cast<std::size_t>(a))) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t a) { return operator new(size, a); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }

namespace {

struct Display {
    const char* mode;  // a full-screen mode, or null for a window
    int clientW, clientH;
};

class FrameAllocations : public ::testing::TestWithParam<Display> {
protected:
    void SetUp() override {
        kit::selectBackend("headless");
        kit::headless::HeadlessConfig config;
        config.scenario = "";
        config.wavPath = "";
        kit::headless::configure(config);
        kit::backend().init();
        static bool registered = false;
        if (!registered) {
            WNDCLASSA wc = {};
            wc.lpfnWndProc = DefWindowProcA;
            wc.lpszClassName = "Allocation Test";
            RegisterClassA(&wc);
            registered = true;
        }
        const Display& s = GetParam();
        // The headless frame adds 16 by 39 pixels around the client area.
        window = CreateWindowExA(0, "Allocation Test", "test", WS_OVERLAPPEDWINDOW, 0, 0, s.clientW + 16,
                                 s.clientH + 39, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(Framework_EnumerateDevices(AcceptDevice), S_OK);
        ASSERT_EQ(Framework_SelectSoftwareDevice(FRAMEWORK_NO_HARDWARE), S_OK);
        DriverRecord* driver = nullptr;
        DeviceRecord* device = nullptr;
        ASSERT_EQ(Framework_GetSelectedDevice(&driver, &device), S_OK);
        DisplayModeRecord* mode = nullptr;
        for (DWORD i = 0; s.mode && i < device->modeCount; ++i)
            if (std::strcmp(device->modes[i].name, s.mode) == 0) mode = &device->modes[i];
        ASSERT_TRUE(s.mode == nullptr || mode != nullptr) << s.mode;

        srand(1);
        burstStartTime = 0.0f;
        ASSERT_EQ(SetupFireworks(window), S_OK);
        frameworkObject = new FrameworkObject;
        windowed = s.mode == nullptr;
        const DWORD flags = FRAMEWORK_BACKBUFFER | (windowed ? 0 : FRAMEWORK_FULLSCREEN);
        ASSERT_EQ(frameworkObject->Initialize(window, driver, device, mode, flags), S_OK);
        ASSERT_EQ(frameworkObject->renderRect.right, s.clientW);
        ASSERT_EQ(SetupSceneDevice(frameworkObject->device, frameworkObject->viewport), S_OK);
        ASSERT_TRUE(BuildCanvas());
        framesMoving = 1;
        singleStep = 0;
    }

    void TearDown() override {
        counting = false;
        if (frameworkObject) {
            ShutdownFireworks(frameworkObject->device, frameworkObject->viewport);
            if (CanvasSurface) CanvasSurface->Release();
            CanvasSurface = nullptr;
            delete frameworkObject;
            frameworkObject = nullptr;
        }
        if (window) DestroyWindow(window);
        windowed = 0;
    }

    HWND window = nullptr;
};

TEST_P(FrameAllocations, FramesAfterTheFirstAllocateNothing) {
    const int before = kit::headless::presentedFrames();
    for (int i = 0; i < 3; ++i) ASSERT_EQ(RenderFrame(), S_OK);
    allocations = 0;
    counting = true;
    // Long enough for the burst to open: the clock steps 16 ms a frame from a minute in.
    for (int i = 0; i < 90; ++i) RenderFrame();
    counting = false;
    EXPECT_EQ(kit::headless::presentedFrames(), before + 93) << "every frame was drawn and shown";
    EXPECT_EQ(allocations.load(), 0) << "operator new calls in 90 frames";
}

INSTANTIATE_TEST_SUITE_P(Modes, FrameAllocations,
                         ::testing::Values(Display{"640x480x16", 640, 480}, Display{"640x480x32", 640, 480},
                                           Display{nullptr, 1280, 960}),
                         [](const auto& info) {
                             return info.param.mode ? std::string("FullScreen") + std::to_string(info.index)
                                                    : std::string("Window1280x960");
                         });

}  // namespace
