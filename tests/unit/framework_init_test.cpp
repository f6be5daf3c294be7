// The framework object: building the environment in a window and in full screen, the error of
// every failing step with nothing left alive, destroying with references still held, presenting
// and recovering from lost surfaces.
#include <gtest/gtest.h>

#include "tests/unit/kit_fixture.h"
#include "d3dframe.h"
#include "kitinternal.h"
#include "services/faults.h"
#include "services/objects.h"

namespace {

HRESULT acceptAll(DDCAPS*, D3DDEVICEDESC*) { return S_OK; }

// Selects the software device, so the tests do not depend on a hardware one. There is no general
// leak check in TearDown; a test that wants one calls expectEmpty.
class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::testing::startHeadless(true);  // frames are read back
        window = kit::testing::createTestWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(Framework_EnumerateDevices(acceptAll), S_OK);
        ASSERT_EQ(Framework_SelectSoftwareDevice(FRAMEWORK_NO_HARDWARE), S_OK);
        ASSERT_EQ(Framework_GetSelectedDevice(&driver, &device), S_OK);
        // Taken after the window and the enumeration, so that only objects made by the framework
        // object count as left over.
        baseline = kit::liveObjects(nullptr);
    }
    void TearDown() override {
        DestroyWindow(window);
        kit::clearFaults();
    }

    // The result points into the selected device's record. An unknown name is recorded as a
    // failure and gives null, which Initialize refuses in full screen.
    DisplayModeRecord* mode(const char* name) {
        for (DWORD i = 0; i < device->modeCount; ++i)
            if (std::string(device->modes[i].name) == name) return &device->modes[i];
        ADD_FAILURE() << "no mode " << name;
        return nullptr;
    }

    // Null members alone would not reveal an object whose pointer was cleared without a release,
    // so the count of live objects is compared too. The text names the case in a failure message.
    void expectEmpty(const FrameworkObject& f, const char* what) {
        EXPECT_EQ(f.directDraw, nullptr) << what;
        EXPECT_EQ(f.direct3D, nullptr) << what;
        EXPECT_EQ(f.device, nullptr) << what;
        EXPECT_EQ(f.viewport, nullptr) << what;
        EXPECT_EQ(f.frontBuffer, nullptr) << what;
        EXPECT_EQ(f.backBuffer, nullptr) << what;
        EXPECT_EQ(f.renderTarget, nullptr) << what;
        EXPECT_EQ(f.clipper, nullptr) << what;
        EXPECT_EQ(kit::liveObjects(nullptr), baseline) << what << ": objects left alive";
        EXPECT_FALSE(kit::headless::windowState().fullScreen) << what;
    }

    HWND window = nullptr;
    DriverRecord* driver = nullptr;
    DeviceRecord* device = nullptr;
    int baseline = 0;
};

TEST_F(FrameworkTest, WindowedEnvironmentDrawsIntoAClientSizedBackBuffer) {
    FrameworkObject f;
    ASSERT_EQ(f.Initialize(window, driver, device, device->currentMode, FRAMEWORK_BACKBUFFER), S_OK);
    EXPECT_NE(f.directDraw, nullptr);
    EXPECT_NE(f.direct3D, nullptr);
    EXPECT_NE(f.device, nullptr);
    EXPECT_NE(f.viewport, nullptr);
    EXPECT_NE(f.clipper, nullptr);
    ASSERT_NE(f.backBuffer, nullptr);
    // There is no separate target: the device renders straight into the back buffer.
    EXPECT_EQ(f.renderTarget, f.backBuffer);
    EXPECT_EQ(f.renderRect.right, 640);
    EXPECT_EQ(f.renderRect.bottom, 480);
    // screenRect is the client area in desktop coordinates, while renderRect starts at zero: 108 +
    // 640 = 748 and 81 + 480 = 561.
    EXPECT_EQ(f.screenRect.left, 108);
    EXPECT_EQ(f.screenRect.top, 81);
    EXPECT_EQ(f.screenRect.right, 748);
    EXPECT_EQ(f.screenRect.bottom, 561);
    IDirectDrawSurface4* target = nullptr;
    ASSERT_EQ(f.device->GetRenderTarget(&target), S_OK);
    EXPECT_EQ(target, f.backBuffer);
    // GetRenderTarget adds a reference. If it were kept, the later destruction would not bring the
    // count back to the baseline.
    target->Release();

    DDBLTFX fx = {sizeof(DDBLTFX), 0x00336699};
    f.backBuffer->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx);
    ASSERT_EQ(f.ShowFrame(), DD_OK);
    const kit::Frame* frame = kit::headless::lastFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->width, 640);
    EXPECT_EQ(frame->height, 480);
    // The top byte is not part of the color and is masked off.
    EXPECT_EQ(static_cast<const std::uint32_t*>(frame->pixels)[0] & 0xFFFFFF, 0x336699u);

    // Move takes the new top left corner of the client area and keeps the size, so the bottom
    // becomes 20 + 480 = 500.
    f.Move(10, 20);
    EXPECT_EQ(f.screenRect.left, 10);
    EXPECT_EQ(f.screenRect.bottom, 500);
    EXPECT_EQ(f.FlipToGDISurface(TRUE), S_OK);
    EXPECT_EQ(f.DestroyObjects(), S_OK);
    expectEmpty(f, "destroyed");
    // After destruction presenting returns an error of its own, so a late call needs no check by
    // the caller.
    EXPECT_EQ(f.ShowFrame(), NoFrontBuffer);
}

TEST_F(FrameworkTest, FullScreenEnvironmentFlipsInTheModesFormat) {
    FrameworkObject f;
    DisplayModeRecord* m = mode("800x600x16");
    // The mode passed in decides the size and depth here, not the device's currentMode, which is
    // 640x480x16.
    ASSERT_EQ(f.Initialize(window, driver, device, m, FRAMEWORK_FULLSCREEN | FRAMEWORK_BACKBUFFER), S_OK);
    EXPECT_TRUE(kit::headless::windowState().fullScreen);
    EXPECT_EQ(kit::headless::windowState().fullW, 800);
    EXPECT_EQ(f.renderRect.right, 800);
    EXPECT_EQ(f.renderRect.bottom, 600);
    EXPECT_EQ(f.screenRect.right, 800);
    // The clipper belongs to the windowed path alone.
    EXPECT_EQ(f.clipper, nullptr);
    const int before = kit::headless::presentedFrames();
    // An untouched back buffer counts as success but shows no frame, so the return value does not
    // prove that something was presented.
    ASSERT_EQ(f.ShowFrame(), DD_OK);
    EXPECT_EQ(kit::headless::presentedFrames(), before) << "nothing drawn yet: nothing to show";
    DDBLTFX fx = {};
    fx.dwSize = sizeof fx;
    // A fill with 0 is enough: it is the act of drawing that makes the buffer worth showing, not
    // the color.
    ASSERT_EQ(f.backBuffer->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
    ASSERT_EQ(f.ShowFrame(), DD_OK);
    EXPECT_EQ(kit::headless::presentedFrames(), before + 1);
    const kit::Frame* frame = kit::headless::lastFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->format, kit::PixelFormat::RGB565);
    EXPECT_EQ(frame->width, 800);
    f.Move(5, 5);
    EXPECT_EQ(f.screenRect.left, 0) << "full screen does not follow moves";
    EXPECT_EQ(f.FlipToGDISurface(TRUE), S_OK);
    EXPECT_EQ(f.DestroyObjects(), S_OK);
    expectEmpty(f, "destroyed");
}

TEST_F(FrameworkTest, InvalidArgumentsAndMissingDepthBuffer) {
    FrameworkObject f;
    EXPECT_EQ(f.Initialize(nullptr, driver, device, device->currentMode, FRAMEWORK_BACKBUFFER), E_INVALIDARG);
    EXPECT_EQ(f.Initialize(window, driver, device, nullptr, FRAMEWORK_FULLSCREEN | FRAMEWORK_BACKBUFFER),
              E_INVALIDARG);
    // The arguments are valid this time; the device has no depth buffer to offer, so the request
    // itself fails.
    EXPECT_EQ(f.Initialize(window, driver, device, device->currentMode, FRAMEWORK_BACKBUFFER | FRAMEWORK_ZBUFFER),
              NoZBuffer);
    // All three calls used the same object, so this one check covers what any of them might have
    // left behind.
    expectEmpty(f, "no depth buffer");
}

TEST_F(FrameworkTest, EveryFailingStepGivesItsErrorAndReleasesEverything) {
    struct Case {
        kit::Fault fault;
        // 0 lets the step fail with its default error; another value is the error the step is made
        // to see.
        std::int32_t code;
        bool fullScreen;
        HRESULT expected;
    };
    // Most underlying errors are replaced by the step's own code. Running out of video memory for
    // the back buffer is passed on as it is, while DDERR_OUTOFMEMORY at the same step becomes
    // NoBackBuffer. A device that fails with E_FAIL gives GenericInitError instead of No3DDevice.
    // Steps that exist in one mode only, such as the clipper or the display mode, are listed with
    // that mode.
    const Case cases[] = {
        {kit::Fault::InitDDraw, 0, false, NoDirectDraw},
        {kit::Fault::InitCooperative, 0, true, NoCooperativeLevel},
        {kit::Fault::InitDisplayMode, 0, true, BadDisplayMode},
        {kit::Fault::InitPrimary, 0, true, NoPrimary},
        {kit::Fault::InitPrimary, 0, false, NoPrimary},
        {kit::Fault::InitClipper, 0, false, NoClipper},
        {kit::Fault::InitBackBuffer, 0, false, NoBackBuffer},
        {kit::Fault::InitBackBuffer, DDERR_OUTOFVIDEOMEMORY, true, DDERR_OUTOFVIDEOMEMORY},
        {kit::Fault::InitBackBuffer, DDERR_OUTOFMEMORY, false, NoBackBuffer},
        {kit::Fault::InitPrimary, DDERR_OUTOFMEMORY, true, NoPrimary},
        {kit::Fault::InitD3D, 0, false, NoDirect3D},
        {kit::Fault::InitDevice, 0, true, No3DDevice},
        {kit::Fault::InitDevice, E_FAIL, false, GenericInitError},
        {kit::Fault::InitViewport, 0, false, NoViewport},
        {kit::Fault::InitViewport, DDERR_SURFACELOST, true, NoViewport},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(kit::faultKind(c.fault).name) + (c.fullScreen ? " full screen" : " windowed");
        // Drops a fault the previous case may not have used, which would otherwise strike in this
        // one.
        kit::clearFaults();
        kit::addFault(c.fault, c.code, 1);
        FrameworkObject f;
        const DWORD flags = FRAMEWORK_BACKBUFFER | (c.fullScreen ? FRAMEWORK_FULLSCREEN : 0);
        EXPECT_EQ(f.Initialize(window, driver, device, device->currentMode, flags), c.expected) << what;
        // A fault is used up when its step runs. One still pending means that Initialize failed
        // earlier, for another reason, even if the error happens to match.
        EXPECT_FALSE(kit::faultPending(c.fault)) << what << ": the step was not reached";
        expectEmpty(f, what.c_str());
    }
}

// The software device keeps its back buffer in system memory: one too large for it is a missing back
// buffer, neither video memory nor the program's own "Not enough memory!".
TEST_F(FrameworkTest, ABackBufferTooLargeForTheSoftwareDeviceIsMissing) {
    // The windowed back buffer follows the client area, so a very wide window is enough to ask for
    // an oversized one. SWP_NOMOVE keeps the position.
    ASSERT_TRUE(SetWindowPos(window, nullptr, 0, 0, 20000, 480, SWP_NOMOVE | SWP_NOZORDER));
    FrameworkObject f;
    EXPECT_EQ(f.Initialize(window, driver, device, device->currentMode, FRAMEWORK_BACKBUFFER), NoBackBuffer);
    expectEmpty(f, "too large");
}

// The fallback to software: a hardware device that fails after everything was built.
TEST_F(FrameworkTest, HardwareFailureIsReportedAfterReleasingEverything) {
    // A copy, so the shared device table keeps its software entry. Its currentMode still points
    // into the original record, which outlives the copy.
    DeviceRecord hardware = *device;
    hardware.hardware = 1;
    kit::addFault(kit::Fault::HardwareInit, No3DDevice, 1);
    FrameworkObject f;
    EXPECT_EQ(f.Initialize(window, driver, &hardware, hardware.currentMode, FRAMEWORK_BACKBUFFER), No3DDevice);
    expectEmpty(f, "hardware");
    kit::addFault(kit::Fault::HardwareInit, 0, 1);
    // This reuses the object whose initialization has just failed, so a failure must leave it
    // ready for another try.
    EXPECT_EQ(f.Initialize(window, driver, device, device->currentMode, FRAMEWORK_BACKBUFFER), S_OK)
        << "a software device is not affected";
    EXPECT_EQ(f.DestroyObjects(), S_OK);
}

TEST_F(FrameworkTest, DestroyReportsReferencesStillHeld) {
    FrameworkObject f;
    ASSERT_EQ(f.Initialize(window, driver, device, device->currentMode, FRAMEWORK_BACKBUFFER), S_OK);
    // Kept in a local because DestroyObjects clears the member even when it reports the extra
    // reference.
    IDirect3DDevice3* held = f.device;
    held->AddRef();
    EXPECT_EQ(f.DestroyObjects(), NonZeroRefCount);
    EXPECT_EQ(f.device, nullptr);
    // Reaching 0 here shows that the framework gave up its own reference despite the error, and
    // that the test's was the last.
    EXPECT_EQ(held->Release(), 0u);
    expectEmpty(f, "device released by the test");

    ASSERT_EQ(f.Initialize(window, driver, device, device->currentMode, FRAMEWORK_BACKBUFFER), S_OK);
    // The same check for the object released at the end: an outside reference to DirectDraw is
    // reported, and the rest is still taken down.
    IDirectDraw4* directDraw = f.directDraw;
    directDraw->AddRef();
    EXPECT_EQ(f.DestroyObjects(), NonZeroRefCount);
    EXPECT_EQ(directDraw->Release(), 0u);
    expectEmpty(f, "DirectDraw released by the test");

    ASSERT_EQ(f.Initialize(window, driver, device, device->currentMode, FRAMEWORK_BACKBUFFER), S_OK);
    // Forces the error without a reference being held, so callers can be tested against it while
    // everything is in fact released.
    kit::addFault(kit::Fault::DestroyRefcount, 0, 1);
    EXPECT_EQ(f.DestroyObjects(), NonZeroRefCount);
    expectEmpty(f, "forced");
    // Destroying twice is allowed, and the earlier error is not remembered.
    EXPECT_EQ(f.DestroyObjects(), S_OK) << "nothing left to destroy";
}

TEST_F(FrameworkTest, LostSurfacesAtPresentAreRestored) {
    // Runs once with the blit of the windowed path and once with the flip of full screen, as both
    // have to report the loss.
    for (DWORD flags : {DWORD(FRAMEWORK_BACKBUFFER), DWORD(FRAMEWORK_BACKBUFFER | FRAMEWORK_FULLSCREEN)}) {
        FrameworkObject f;
        ASSERT_EQ(f.Initialize(window, driver, device, device->currentMode, flags), S_OK);
        // The fault really loses the surfaces instead of just returning the code, which is why the
        // second ShowFrame fails with no fault left.
        kit::addFault(kit::Fault::PresentLost, 0, 1);
        EXPECT_EQ(f.ShowFrame(), DDERR_SURFACELOST);
        EXPECT_EQ(f.frontBuffer->IsLost(), DDERR_SURFACELOST);
        EXPECT_EQ(f.ShowFrame(), DDERR_SURFACELOST) << "still lost";
        // ShowFrame does not restore by itself. The caller has to do this after DDERR_SURFACELOST,
        // and one call brings back the front and the back buffer.
        EXPECT_EQ(f.RestoreSurfaces(), S_OK);
        EXPECT_EQ(f.frontBuffer->IsLost(), DD_OK);
        EXPECT_EQ(f.backBuffer->IsLost(), DD_OK);
        EXPECT_EQ(f.ShowFrame(), DD_OK);
        EXPECT_EQ(f.DestroyObjects(), S_OK);
    }
}

}  // namespace
