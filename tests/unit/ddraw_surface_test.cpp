// DirectDraw through its interfaces: refused blits, BltFast within one surface, lost surfaces and
// Restore, busy locks, device contexts, reference counts, the display and presenting frames.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "backend/headless/headless.h"
#include "tests/unit/kit_fixture.h"
#include "d3d.h"
#include "kitinternal.h"
#include "services/faults.h"
#include "services/objects.h"

namespace {

// Green occupies the same bits as a color key, as a fill color and in a 32-bit pixel, so one
// constant serves all three. The top byte is zero, so a pixel with a stray top byte must be masked
// before it is compared with this.
constexpr DWORD green32 = 0x0000FF00;

// Gives every test its own DirectDraw object and a list of surfaces to release. A test that
// releases one of these itself must take it out of the fixture (clear the list, or set dd to
// null), or TearDown releases it a second time.
class DirectDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::testing::startHeadless(true);  // frames are read back
        // Counted before the DirectDraw object exists, so the comparison in TearDown covers that
        // object as well as what the test created.
        baseline = kit::liveObjects(nullptr);
        dd = kit::testing::createDirectDraw();
        ASSERT_NE(dd, nullptr);
    }
    void TearDown() override {
        // Surfaces go before dd because they hold references to it; in the other order
        // dd->Release() would not return 0.
        for (IDirectDrawSurface4* s : surfaces) s->Release();
        if (dd != nullptr) {
            // Leaves full screen even when a failed ASSERT ended the test before it could switch
            // back itself.
            dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
            EXPECT_EQ(dd->Release(), 0u);
        }
        // A fault with uses left would otherwise fire in a later test.
        kit::clearFaults();
        EXPECT_EQ(kit::liveObjects(nullptr), baseline) << "objects left alive";
    }

    // An off-screen surface of the display's format, or of 5-6-5 when asked.
    IDirectDrawSurface4* make(int w, int h, bool rgb565 = false) {
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof desc;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        desc.dwWidth = DWORD(w);
        desc.dwHeight = DWORD(h);
        // With no pixel format in the flags the surface takes the display's format, so at32 suits
        // it only while the display has 32 bits.
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
        if (rgb565) {
            desc.dwFlags |= DDSD_PIXELFORMAT;
            // In order: size, flags, no FourCC code, 16 bits per pixel, then the red, green and
            // blue masks and no alpha mask.
            desc.ddpfPixelFormat = {sizeof(DDPIXELFORMAT), DDPF_RGB, 0, 16, 0xF800, 0x07E0, 0x001F, 0};
        }
        IDirectDrawSurface4* s = nullptr;
        EXPECT_EQ(dd->CreateSurface(&desc, &s, nullptr), DD_OK);
        // The list takes over the reference from CreateSurface, so callers must not release what
        // make() returns. A failed creation is recorded as a test failure and gives null, which is
        // not added to the list.
        if (s != nullptr) surfaces.push_back(s);
        return s;
    }

    // Reaches the surface's memory without Lock, so it can also be called while a lock is held;
    // the busy lock test does so to compare the two addresses. On a lost surface the expectation
    // fails.
    static kit::PixelBuffer pixels(IDirectDrawSurface4* s) {
        kit::PixelBuffer b;
        EXPECT_TRUE(kit::drawIntoSurface(s, &b));  // tests write into it
        return b;
    }
    // The pitch is in bytes, so the row offset is added before the cast to 32-bit pixels. The
    // returned reference points into the surface itself: writing through it changes the pixel. It
    // does not check x and y, and fits 32-bit surfaces only.
    static std::uint32_t& at32(IDirectDrawSurface4* s, int x, int y) {
        kit::PixelBuffer b = pixels(s);
        return reinterpret_cast<std::uint32_t*>(b.pixels + y * b.pitch)[x];
    }
    // Every pixel numbered in row order, 1 upwards.
    static void number(IDirectDrawSurface4* s) {
        // On a surface 4 wide, pixel (3, 1) gets 1 * 4 + 3 + 1 = 8. No pixel is 0, and the
        // surfaces numbered here are far too small to reach green32, which is 65280, so no number
        // is mistaken for the key.
        kit::PixelBuffer b = pixels(s);
        for (int y = 0; y < b.height; ++y)
            for (int x = 0; x < b.width; ++x) at32(s, x, y) = std::uint32_t(y * b.width + x + 1);
    }
    // Copies the visible pixels without the padding at the row ends, so two snapshots can be
    // compared with == whatever the pitch is.
    static std::vector<std::uint32_t> snapshot(IDirectDrawSurface4* s) {
        kit::PixelBuffer b = pixels(s);
        std::vector<std::uint32_t> all;
        for (int y = 0; y < b.height; ++y)
            for (int x = 0; x < b.width; ++x) all.push_back(at32(s, x, y));
        return all;
    }

    IDirectDraw4* dd = nullptr;
    std::vector<IDirectDrawSurface4*> surfaces;
    int baseline = 0;
};

TEST_F(DirectDrawTest, RefusedRectanglesDrawNothing) {
    IDirectDrawSurface4* src = make(64, 32);
    IDirectDrawSurface4* dest = make(40, 30);
    // Distinct source values make even a partly executed blit show up in the destination.
    number(src);
    DDCOLORKEY key = {green32, green32};
    // Without a key, DDBLT_KEYSRC would itself be a reason to refuse the blit, and the rectangle
    // check would not be what is tested.
    ASSERT_EQ(src->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
    const std::vector<std::uint32_t> before = snapshot(dest);
    struct Case {
        const char* what;
        RECT s, d;
    };
    // Right and bottom are exclusive. {60, 0, 65, 10} therefore asks for column 64 of a source
    // whose last column is 63, and {31, 0, 41, 10} for column 40 of a destination that ends at 39.
    // Each entry breaks one rectangle and keeps the other valid, so the result can be blamed on a
    // single cause.
    const Case cases[] = {
        {"empty source", {10, 10, 10, 20}, {0, 0, 10, 10}},
        {"inverted source", {20, 10, 10, 20}, {0, 0, 10, 10}},
        {"source upside down", {0, 20, 10, 10}, {0, 0, 10, 10}},
        {"source past the right edge", {60, 0, 65, 10}, {0, 0, 5, 10}},
        {"source above the top", {0, -1, 10, 10}, {0, 0, 10, 11}},
        {"source below the bottom", {0, 30, 10, 33}, {0, 0, 10, 3}},
        {"empty destination", {0, 0, 10, 10}, {5, 5, 5, 15}},
        {"inverted destination", {0, 0, 10, 10}, {5, 15, 15, 5}},
        {"destination left of the surface", {0, 0, 10, 10}, {-1, 0, 9, 10}},
        {"destination past the right edge", {0, 0, 10, 10}, {31, 0, 41, 10}},
        {"destination past the bottom", {0, 0, 10, 10}, {0, 21, 10, 31}},
    };
    for (const Case& c : cases) {
        // Blt takes pointers to non-const rectangles, and the cases are const.
        RECT s = c.s, d = c.d;
        EXPECT_EQ(dest->Blt(&d, src, &s, DDBLT_WAIT | DDBLT_KEYSRC, nullptr), DDERR_INVALIDRECT) << c.what;
        EXPECT_EQ(dest->Blt(&d, src, &s, DDBLT_WAIT, nullptr), DDERR_INVALIDRECT) << c.what;
        // BltFast gets no destination rectangle, just a position, so a case can be repeated with
        // it only when both rectangles have the same size. That leaves out the empty and inverted
        // ones. A left edge of -1 arrives as 0xFFFFFFFF.
        if (s.right - s.left == d.right - d.left && s.bottom - s.top == d.bottom - d.top) {
            EXPECT_EQ(dest->BltFast(DWORD(d.left), DWORD(d.top), src, &s, DDBLTFAST_SRCCOLORKEY), DDERR_INVALIDRECT)
                << c.what;
        }
        // Compared after each case, so that a stray write is reported under the case that caused
        // it.
        EXPECT_EQ(snapshot(dest), before) << c.what;
    }
    // BltFast's destination is the source's size at (x, y): it too must fit.
    RECT s = {0, 0, 10, 10};
    EXPECT_EQ(dest->BltFast(31, 0, src, &s, 0), DDERR_INVALIDRECT);
    // The y value is -1 seen as unsigned. Adding the height of 10 in 32 bits wraps to 9, which
    // would seem to lie inside the 30 rows, so the bounds check must not rely on that sum.
    EXPECT_EQ(dest->BltFast(0, 0xFFFFFFFFu, src, &s, 0), DDERR_INVALIDRECT);
    EXPECT_EQ(snapshot(dest), before);
    // The edges themselves are fine.
    RECT whole = {0, 0, 64, 32}, corner = {0, 0, 40, 30};
    // Both rectangles end exactly at their surface's size, which the exclusive right and bottom
    // allow. The sizes differ, so this is a shrinking blit as well.
    EXPECT_EQ(dest->Blt(&corner, src, &whole, DDBLT_WAIT, nullptr), DD_OK);
}

TEST_F(DirectDrawTest, BltCopiesKeyedAndStretchedThroughTheInterface) {
    IDirectDrawSurface4* src = make(4, 2);
    IDirectDrawSurface4* dest = make(8, 4);
    number(src);
    at32(src, 1, 0) = 0xAB00FF00;  // green with a stray top byte is still the key
    DDCOLORKEY key = {green32, green32};
    src->SetColorKey(DDCKEY_SRCBLT, &key);
    DDBLTFX fx = {sizeof(DDBLTFX), 0x00777777};
    // Filling first gives the pixels that the key leaves out a known value to be checked against.
    ASSERT_EQ(dest->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
    ASSERT_EQ(dest->Blt(nullptr, src, nullptr, DDBLT_WAIT | DDBLT_KEYSRC, nullptr), DD_OK);
    // The 4x2 source covers 8x4, so each source pixel becomes a 2x2 block: (0, 0) and (1, 1) both
    // come from source (0, 0), which holds 1.
    EXPECT_EQ(at32(dest, 0, 0), 1u);
    EXPECT_EQ(at32(dest, 1, 1), 1u);
    EXPECT_EQ(at32(dest, 2, 0), 0x00777777u);  // the key pixel, doubled, shows the fill
    EXPECT_EQ(at32(dest, 3, 1), 0x00777777u);
    // The last destination pixel comes from source (3, 1), numbered 1 * 4 + 3 + 1 = 8.
    EXPECT_EQ(at32(dest, 7, 3), 8u);

    IDirectDrawSurface4* other = make(4, 2, true);
    // Blt does not convert between pixel formats: 32-bit pixels into a 5-6-5 surface are refused,
    // even at equal size.
    EXPECT_EQ(other->Blt(nullptr, src, nullptr, DDBLT_WAIT, nullptr), DDERR_INVALIDPARAMS) << "formats differ";
    IDirectDrawSurface4* unkeyed = make(4, 2);
    // Asking for the source key on a surface that has none is an error, not a plain copy.
    EXPECT_EQ(dest->Blt(nullptr, unkeyed, nullptr, DDBLT_KEYSRC, nullptr), DDERR_NOCOLORKEY);
}

// The text stamping: glyphs from one part of a surface into another part of the same surface.
TEST_F(DirectDrawTest, BltFastWithinOneSurfaceStampsWithTheKey) {
    IDirectDrawSurface4* canvas = make(30, 20);
    DDBLTFX fx = {sizeof(DDBLTFX), green32};
    // The whole canvas starts in the key color, so only the pixels set below are visible to a
    // keyed blit.
    canvas->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx);
    at32(canvas, 1, 1) = 0x00FFFFFF;  // one glyph pixel in the strip's cell (0, 0, 3, 3)
    at32(canvas, 2, 2) = 0x00000010;
    at32(canvas, 25, 15) = 0x00123456;  // something already in the destination area
    DDCOLORKEY key = {green32, green32};
    canvas->SetColorKey(DDCKEY_SRCBLT, &key);
    RECT glyph = {0, 0, 3, 3};
    // The 3x3 cell moves by (23, 14): its pixel (1, 1) lands on (24, 15) and (2, 2) on (25, 16).
    // Source and destination do not overlap, so the order of copying does not matter here.
    ASSERT_EQ(canvas->BltFast(23, 14, canvas, &glyph, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT), DD_OK);
    EXPECT_EQ(at32(canvas, 24, 15), 0x00FFFFFFu);
    EXPECT_EQ(at32(canvas, 25, 16), 0x00000010u);
    // This place is fed by cell pixel (2, 1), which has the key color, so the earlier value must
    // survive.
    EXPECT_EQ(at32(canvas, 25, 15), 0x00123456u);
    EXPECT_EQ(at32(canvas, 23, 14), green32);
}

TEST_F(DirectDrawTest, LostSurfacesRefuseWorkUntilRestoredWithoutTheirContents) {
    IDirectDrawSurface4* canvas = make(16, 8);
    IDirectDrawSurface4* target = make(16, 8);
    number(canvas);
    DDCOLORKEY key = {green32, green32};
    canvas->SetColorKey(DDCKEY_SRCBLT, &key);

    // Both surfaces are lost here, and the test then brings them back one at a time.
    kit::loseAllSurfaces();
    EXPECT_EQ(canvas->IsLost(), DDERR_SURFACELOST);
    // Drawing straight into the memory, past Lock and Blt, has to be refused as well.
    EXPECT_FALSE(kit::drawableSurface(canvas));
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof desc;
    HDC dc = nullptr;
    EXPECT_EQ(canvas->Lock(nullptr, &desc, 0, nullptr), DDERR_SURFACELOST);
    EXPECT_EQ(canvas->GetDC(&dc), DDERR_SURFACELOST);
    EXPECT_EQ(target->Blt(nullptr, canvas, nullptr, DDBLT_WAIT, nullptr), DDERR_SURFACELOST);
    // With only the target restored, the next two calls tell a lost source from a lost
    // destination.
    ASSERT_EQ(target->Restore(), DD_OK);
    EXPECT_EQ(target->Blt(nullptr, canvas, nullptr, DDBLT_WAIT, nullptr), DDERR_SURFACELOST) << "from a lost one";
    EXPECT_EQ(canvas->BltFast(0, 0, target, nullptr, 0), DDERR_SURFACELOST) << "onto a lost one";

    // A failing restore leaves it lost with the injected code; the next one works.
    kit::addFault(kit::Fault::Restore, DDERR_OUTOFMEMORY, 1);
    EXPECT_EQ(canvas->Restore(), DDERR_OUTOFMEMORY);
    EXPECT_EQ(canvas->IsLost(), DDERR_SURFACELOST);
    // The injected fault was good for one use and the failed Restore spent it, so restoring
    // through the DirectDraw object now reaches the canvas.
    EXPECT_EQ(dd->RestoreAllSurfaces(), DD_OK);
    EXPECT_EQ(canvas->IsLost(), DD_OK);

    // What a restored surface contains is left open; the test only requires that none of the 128
    // old numbers is still in its place.
    int numbered = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) numbered += at32(canvas, x, y) == std::uint32_t(y * 16 + x + 1);
    EXPECT_EQ(numbered, 0) << "the old contents are gone";
    DDCOLORKEY kept = {};
    // The color key belongs to the surface and not to its pixels, so it outlives the loss and need
    // not be set again.
    ASSERT_EQ(canvas->GetColorKey(DDCKEY_SRCBLT, &kept), DD_OK);
    EXPECT_EQ(kept.dwColorSpaceLowValue, green32);
    EXPECT_EQ(canvas->Restore(), DD_OK) << "restoring a surface that is not lost";
}

TEST_F(DirectDrawTest, BusyLockIsRetriedUntilItSucceeds) {
    IDirectDrawSurface4* s = make(10, 6, true);
    // The code 0 leaves the choice of error to the fault, which here is DDERR_WASSTILLDRAWING, and
    // 3 is how many Lock calls it hits.
    kit::addFault(kit::Fault::LockBusy, 0, 3);
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof desc;
    int attempts = 1;
    HRESULT hr;
    while ((hr = s->Lock(nullptr, &desc, 0, nullptr)) == DDERR_WASSTILLDRAWING) ++attempts;
    ASSERT_EQ(hr, DD_OK);
    // The count starts at 1 for the first call and grows with each of the three refusals, so the
    // fourth call is the one that succeeds.
    EXPECT_EQ(attempts, 4);
    EXPECT_EQ(desc.dwWidth, 10u);
    EXPECT_EQ(desc.dwHeight, 6u);
    // Rows are padded to a multiple of 16 bytes: 10 pixels of 2 bytes need 20, so the pitch is at
    // least 32. Code that steps by width instead of lPitch would drift.
    EXPECT_EQ(desc.lPitch % 16, 0);
    EXPECT_GE(desc.lPitch, 20);
    EXPECT_EQ(desc.ddpfPixelFormat.dwRGBBitCount, 16u);
    EXPECT_EQ(desc.ddpfPixelFormat.dwGBitMask, 0x07E0u);
    EXPECT_EQ(desc.lpSurface, pixels(s).pixels);
    // A surface cannot be blitted while it is locked. The lock must be given back first.
    EXPECT_EQ(s->Blt(nullptr, s, nullptr, 0, nullptr), DDERR_SURFACEBUSY);
    EXPECT_EQ(s->Unlock(nullptr), DD_OK);
    EXPECT_EQ(s->Unlock(nullptr), DDERR_NOTLOCKED);

    // Lock checks the size field before anything else can succeed: the surface is unlocked here,
    // so the wrong size is the only reason to refuse.
    desc.dwSize = 3;
    EXPECT_EQ(s->Lock(nullptr, &desc, 0, nullptr), DDERR_INVALIDPARAMS);
}

TEST_F(DirectDrawTest, DeviceContextDrawsIntoTheSurface) {
    IDirectDrawSurface4* s = make(8, 8);
    HDC dc = nullptr, again = nullptr;
    ASSERT_EQ(s->GetDC(&dc), DD_OK);
    // One device context at a time: the second request fails while the first is still out.
    EXPECT_EQ(s->GetDC(&again), DDERR_DCALREADYCREATED);
    SetPixel(dc, 3, 2, RGB(0, 255, 0));
    // An open device context blocks blits with the same error as a lock does.
    EXPECT_EQ(s->Blt(nullptr, s, nullptr, 0, nullptr), DDERR_SURFACEBUSY);
    ASSERT_EQ(s->ReleaseDC(dc), DD_OK);
    // Read after ReleaseDC, when the drawing has ended. The top byte carries no color and is
    // masked off, since GDI need not keep it at any value.
    EXPECT_EQ(at32(s, 3, 2) & 0x00FFFFFF, green32);
}

TEST_F(DirectDrawTest, SurfacesKeepTheirDirectDrawObjectAlive) {
    // Includes the object that SetUp made, which is why the count ends at before - 1 and not at
    // before.
    const int before = kit::liveObjects("ddraw");
    IDirectDrawSurface4* s = make(4, 4);
    IDirectDrawClipper* clipper = nullptr;
    ASSERT_EQ(dd->CreateClipper(0, &clipper, nullptr), DD_OK);
    s->SetClipper(clipper);
    EXPECT_EQ(clipper->Release(), 1u) << "the surface holds the clipper";
    EXPECT_EQ(dd->Release(), 1u) << "the surface holds the DirectDraw object";
    // The test has given up its own reference, so TearDown must not release the object again.
    dd = nullptr;
    EXPECT_EQ(kit::liveObjects("ddraw"), before);
    DDBLTFX fx = {sizeof(DDBLTFX), 5};
    // The surface has to keep working after the program's last direct reference to the DirectDraw
    // object is gone.
    EXPECT_EQ(s->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    EXPECT_EQ(s->AddRef(), 2u);
    EXPECT_EQ(s->Release(), 1u);
    // Emptied before the last Release, since TearDown would otherwise call into a destroyed
    // surface.
    surfaces.clear();
    EXPECT_EQ(s->Release(), 0u);
    // The surface's end takes the clipper and the DirectDraw object with it, as it held the last
    // reference to both.
    EXPECT_EQ(kit::liveObjects("ddraw"), before - 1);
    EXPECT_EQ(kit::liveObjects("clipper"), 0);
}

// A windowed object's primary is the window: blits onto it are presented, the source rectangle only.
TEST_F(DirectDrawTest, BlitOntoTheWindowsPrimaryPresentsTheSource) {
    ASSERT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof desc;
    // No width or height is given: a primary stands for the screen and not for memory of a chosen
    // size.
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    IDirectDrawSurface4* primary = nullptr;
    ASSERT_EQ(dd->CreateSurface(&desc, &primary, nullptr), DD_OK);
    surfaces.push_back(primary);
    IDirectDrawSurface4* back = make(20, 10);
    number(back);
    const int frames = kit::headless::presentedFrames();
    RECT screen = {100, 50, 110, 55}, part = {5, 2, 15, 7};
    // No Flip follows; the blit onto the primary is itself the presentation and adds one frame.
    // The target rectangle is in desktop coordinates, and both rectangles are 10x5, so nothing is
    // scaled.
    ASSERT_EQ(primary->Blt(&screen, back, &part, DDBLT_WAIT, nullptr), DD_OK);
    ASSERT_EQ(kit::headless::presentedFrames(), frames + 1);
    const kit::Frame* frame = kit::headless::lastFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->width, 10);
    EXPECT_EQ(frame->height, 5);
    const auto* first = static_cast<const std::uint32_t*>(frame->pixels);
    // The frame starts at the source rectangle's corner (5, 2) and not at the surface's, so its
    // first pixel is 2 * 20 + 5 + 1 = 46.
    EXPECT_EQ(first[0], 2u * 20 + 5 + 1);
    EXPECT_FALSE(kit::drawableSurface(primary)) << "the window has no memory of its own";

    kit::loseAllSurfaces();
    EXPECT_EQ(primary->Blt(&screen, back, &part, DDBLT_WAIT, nullptr), DDERR_SURFACELOST);
}

TEST_F(DirectDrawTest, FullScreenModeAndFlipChain) {
    HWND window = reinterpret_cast<HWND>(0x1);  // not a window of the kit's: SetWindowPos ignores it
    // The display mode may be changed only after exclusive mode has been set, so the order of
    // these calls matters.
    EXPECT_EQ(dd->SetDisplayMode(640, 480, 16, 0, 0), DDERR_NOEXCLUSIVEMODE);
    // DDSCL_EXCLUSIVE is accepted only together with DDSCL_FULLSCREEN.
    EXPECT_EQ(dd->SetCooperativeLevel(window, DDSCL_EXCLUSIVE), DDERR_INVALIDPARAMS);
    ASSERT_EQ(dd->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    EXPECT_EQ(dd->SetDisplayMode(640, 480, 24, 0, 0), DDERR_INVALIDPARAMS);
    ASSERT_EQ(dd->SetDisplayMode(640, 480, 16, 0, 0), DD_OK);
    EXPECT_TRUE(kit::headless::windowState().fullScreen);
    EXPECT_EQ(kit::headless::windowState().fullW, 640);
    // The mode's depth sets the display format, and surfaces created without a format of their own
    // follow it.
    EXPECT_EQ(kit::displayFormat(), kit::PixelFormat::RGB565);

    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    desc.dwBackBufferCount = 1;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
    IDirectDrawSurface4 *front = nullptr, *back = nullptr;
    ASSERT_EQ(dd->CreateSurface(&desc, &front, nullptr), DD_OK);
    surfaces.push_back(front);
    DDSCAPS2 caps = {DDSCAPS_BACKBUFFER, 0, 0, 0};
    // The back buffer is created along with the front one and fetched from it. GetAttachedSurface
    // hands out a reference, so it goes on the release list too.
    ASSERT_EQ(front->GetAttachedSurface(&caps, &back), DD_OK);
    surfaces.push_back(back);
    DDSURFACEDESC2 got = {};
    got.dwSize = sizeof got;
    back->GetSurfaceDesc(&got);
    EXPECT_EQ(got.dwWidth, 640u);
    EXPECT_EQ(got.ddpfPixelFormat.dwRGBBitCount, 16u);

    // In 5-6-5 this is the whole red mask, so pure red.
    DDBLTFX fx = {sizeof(DDBLTFX), 0xF800};
    back->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx);
    ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    const kit::Frame* frame = kit::headless::lastFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->format, kit::PixelFormat::RGB565);
    EXPECT_EQ(frame->width, 640);
    // The last pixel, index 640 * 479 + 639, shows that the fill and the flip reached the far
    // corner of the frame.
    EXPECT_EQ(static_cast<const std::uint16_t*>(frame->pixels)[640 * 479 + 639], 0xF800);
    // Flipping is asked of the front of the chain; the back buffer refuses it.
    EXPECT_EQ(back->Flip(nullptr, 0), DDERR_NOTFLIPPABLE);

    kit::loseAllSurfaces();
    EXPECT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DDERR_SURFACELOST);
    ASSERT_EQ(front->Restore(), DD_OK);
    EXPECT_EQ(back->IsLost(), DD_OK) << "the chain is restored as one";

    ASSERT_EQ(dd->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
    EXPECT_FALSE(kit::headless::windowState().fullScreen);
    // Leaving exclusive mode brings back the desktop's 32-bit format, although the 16-bit chain is
    // still alive.
    EXPECT_EQ(kit::displayFormat(), kit::PixelFormat::XRGB8888);
}

TEST_F(DirectDrawTest, CooperativeLevelTestReportsInjectedLoss) {
    EXPECT_EQ(dd->TestCooperativeLevel(), DD_OK);
    // Code 0 gives the fault's default error, for two calls. The later fault carries its own code,
    // which is passed on unchanged.
    kit::addFault(kit::Fault::CooperativeLevel, 0, 2);
    EXPECT_EQ(dd->TestCooperativeLevel(), DDERR_NOEXCLUSIVEMODE);
    EXPECT_EQ(dd->TestCooperativeLevel(), DDERR_NOEXCLUSIVEMODE);
    EXPECT_EQ(dd->TestCooperativeLevel(), DD_OK);
    kit::addFault(kit::Fault::CooperativeLevel, DDERR_WRONGMODE, 1);
    EXPECT_EQ(dd->TestCooperativeLevel(), DDERR_WRONGMODE);
}

TEST(DirectDrawEnumeration, OneDriverWithoutAnIdentifier) {
    struct Seen {
        int count = 0;
        bool nullGuid = false;
        std::string description, name;
    } seen;
    // Without captures the lambda converts to the plain function pointer the call needs, so the
    // results travel through the context pointer. The strings are copied, so they stay valid after
    // the callback returns.
    auto callback = [](GUID* guid, LPSTR description, LPSTR name, LPVOID context) -> BOOL {
        auto* s = static_cast<Seen*>(context);
        ++s->count;
        s->nullGuid = guid == nullptr;
        s->description = description;
        s->name = name;
        // TRUE asks for further drivers, so a count of 1 means there was just one and not that the
        // enumeration was stopped.
        return TRUE;
    };
    ASSERT_EQ(DirectDrawEnumerateA(callback, &seen), DD_OK);
    EXPECT_EQ(seen.count, 1);
    EXPECT_TRUE(seen.nullGuid);
    EXPECT_EQ(seen.description, "Primary Display Driver");
    EXPECT_EQ(seen.name, "display");
}

}  // namespace
