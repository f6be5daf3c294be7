// Bitmap surfaces and the error notices, on the headless backend.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "backend/backend.h"
#include "services/trace.h"
#include "shell/app.h"
#include "surfaces/surfaces.h"
#include "tests/window_caption.h"

namespace fs = std::filesystem;

namespace {

// Gives each test a running headless backend, a DirectDraw object and a trace file, and takes them
// down again afterwards. Tests make surfaces with surface(), hand them to the program's functions
// and look at the result through firstPixel() or the surface's own description. What the program
// reports is checked through the trace: message boxes and debug output land there as lines, which
// traceLines() picks out by their first word. Surfaces belong to the test that made them and are
// released before TearDown lets go of DirectDraw.
class ProgramOnHeadless : public ::testing::Test {
protected:
    void SetUp() override {
        kit::selectBackend("headless");
        ASSERT_TRUE(kit::backend().init());
        // The process id keeps test processes that run at the same time from writing to one file.
        tracePath = fs::temp_directory_path() / ("quill-trace-" + std::to_string(getpid()) + ".txt");
        kit::setTraceOutput(tracePath.c_str());
        IDirectDraw* dd = nullptr;
        ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
        // QueryInterface hands out a reference of its own, so the first interface can be released
        // while directDraw stays valid.
        ASSERT_EQ(dd->QueryInterface(IID_IDirectDraw4, reinterpret_cast<void**>(&directDraw)), DD_OK);
        dd->Release();
    }
    void TearDown() override {
        // TearDown also runs when an assertion in SetUp failed, and then directDraw may still be
        // null. The object is released while the backend is up, and the trace is closed before its
        // file is removed.
        if (directDraw) directDraw->Release();
        kit::setTraceOutput(nullptr);
        kit::backend().shutdown();
        fs::remove(tracePath);
    }
    std::vector<std::string> traceLines(const std::string& prefix) {
        kit::setTraceOutput(nullptr);  // flushes and closes
        std::ifstream in(tracePath);
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);)
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        // Tracing goes on after the read, so a test may call this, do more work and call it again.
        kit::setTraceOutput(tracePath.c_str());
        return out;
    }
    // Makes an offscreen surface in 5-6-5 for 16 bits and 8-8-8 masks for other depths. The caller
    // owns the result; on failure the test is marked failed and null comes back.
    IDirectDrawSurface4* surface(int w, int h, int bits) {
        DDSURFACEDESC2 d = {};
        d.dwSize = sizeof d;
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
        d.dwWidth = w;
        d.dwHeight = h;
        d.ddpfPixelFormat.dwSize = sizeof d.ddpfPixelFormat;
        d.ddpfPixelFormat.dwFlags = DDPF_RGB;
        d.ddpfPixelFormat.dwRGBBitCount = bits;
        if (bits == 16) {
            d.ddpfPixelFormat.dwRBitMask = 0xF800;
            d.ddpfPixelFormat.dwGBitMask = 0x07E0;
            d.ddpfPixelFormat.dwBBitMask = 0x001F;
        } else {
            d.ddpfPixelFormat.dwRBitMask = 0xFF0000;
            d.ddpfPixelFormat.dwGBitMask = 0x00FF00;
            d.ddpfPixelFormat.dwBBitMask = 0x0000FF;
        }
        IDirectDrawSurface4* s = nullptr;
        EXPECT_EQ(directDraw->CreateSurface(&d, &s, nullptr), DD_OK);
        return s;
    }
    DWORD firstPixel(IDirectDrawSurface4* s) {
        DDSURFACEDESC2 d = {};
        d.dwSize = sizeof d;
        EXPECT_EQ(s->Lock(nullptr, &d, 0, nullptr), DD_OK);
        DWORD v = 0;
        // Copies just the pixel's own bytes into a zeroed DWORD: 2 bytes for 16 bits, 4 for 32.
        // Without that limit a 16-bit read would carry the neighbouring pixel in its upper half.
        std::memcpy(&v, d.lpSurface, d.ddpfPixelFormat.dwRGBBitCount / 8);
        s->Unlock(nullptr);
        return v;
    }
    fs::path tracePath;
    IDirectDraw4* directDraw = nullptr;
};

}  // namespace

TEST_F(ProgramOnHeadless, ColourMatchOnBothFormatsLeavesTheTopLeftPixelAlone) {
    // A COLORREF has red in its low byte, while these surfaces have red in their high bits, so
    // RGB(255, 0, 0) must come back as 0xF800 or 0x00FF0000. The green rows alone would not show
    // red and blue exchanged.
    const struct {
        int bits;
        COLORREF wanted;
        DWORD expected;
    } cases[] = {
        {16, RGB(0, 255, 0), 0x07E0}, {32, RGB(0, 255, 0), 0x0000FF00},
        {16, RGB(255, 0, 0), 0xF800}, {32, RGB(255, 0, 0), 0x00FF0000},
    };
    for (auto& c : cases) {
        IDirectDrawSurface4* s = surface(4, 2, c.bits);
        DDBLTFX fx = {};
        fx.dwSize = sizeof fx;
        // A fill that differs from every expected match, so a pixel left at the matched colour
        // would show up in the comparison with `before`.
        fx.dwFillColor = c.bits == 16 ? 0x1234 : 0x123456;
        ASSERT_EQ(s->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
        DWORD before = firstPixel(s);
        EXPECT_EQ(MatchSurfaceColour(s, c.wanted), c.expected) << c.bits;
        EXPECT_EQ(firstPixel(s), before) << c.bits << ": the top-left pixel is put back";
        // CLR_INVALID writes nothing and reads the pixel as it is.
        EXPECT_EQ(MatchSurfaceColour(s, CLR_INVALID), before) << c.bits;
        s->Release();
    }
}

TEST_F(ProgramOnHeadless, ColourKeyIsOneValueAtBothEnds) {
    IDirectDrawSurface4* s = surface(4, 4, 16);
    // A colour key is a range from low to high; both ends must hold the 16-bit form of pure green,
    // so that no other colour is keyed out.
    ASSERT_EQ(SetSurfaceColourKey(s, RGB(0, 255, 0)), DD_OK);
    DDCOLORKEY key = {};
    ASSERT_EQ(s->GetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
    EXPECT_EQ(key.dwColorSpaceLowValue, 0x07E0u);
    EXPECT_EQ(key.dwColorSpaceHighValue, 0x07E0u);
    s->Release();
}

TEST_F(ProgramOnHeadless, PictureLoadsFromTheResourcesAtItsOwnOrAStretchedSize) {
    IDirectDrawSurface4* s = LoadBitmapSurface(directDraw, "IDB_BITMAP1", 0, 0);
    ASSERT_NE(s, nullptr);
    DDSURFACEDESC2 d = {};
    d.dwSize = sizeof d;
    s->GetSurfaceDesc(&d);
    EXPECT_EQ(d.dwWidth, 640u);
    EXPECT_EQ(d.dwHeight, 865u);
    s->Release();
    // Zero for width and height meant the picture's own 640 by 865; sizes that are not zero are
    // taken as given, even when they change its proportions.
    s = LoadBitmapSurface(directDraw, "IDB_BITMAP1", 320, 100);
    ASSERT_NE(s, nullptr);
    s->GetSurfaceDesc(&d);
    EXPECT_EQ(d.dwWidth, 320u);
    EXPECT_EQ(d.dwHeight, 100u);
    s->Release();
}

TEST_F(ProgramOnHeadless, MissingPictureFailsQuietlyToLoadAndLoudlyToReload) {
    EXPECT_EQ(LoadBitmapSurface(directDraw, "NO_SUCH_PICTURE.bmp", 0, 0), nullptr);
    EXPECT_TRUE(traceLines("debug").empty()) << "loading writes no diagnostic";
    IDirectDrawSurface4* s = surface(4, 4, 32);
    EXPECT_EQ(ReloadBitmapSurface(s, "NO_SUCH_PICTURE.bmp"), E_FAIL);
    auto lines = traceLines("debug");
    ASSERT_EQ(lines.size(), 1u);
    // The trace writes the message's line break as a backslash and an n, so one message stays on
    // one line and the count above holds.
    EXPECT_EQ(lines[0], "debug \"handle is null\\n\"");
    s->Release();
}

TEST_F(ProgramOnHeadless, PictureFileStandsInForAMissingResource) {
    // A 2x1 24-bit BMP: red, blue.
    const unsigned char bmp[] = {'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0,
                                 1, 0, 24, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                 0, 0, 255, 255, 0, 0, 0, 0};
    fs::path p = fs::temp_directory_path() / ("quill-standin-" + std::to_string(getpid()) + ".bmp");
    // Written and closed within this statement, so the loader finds the whole file.
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bmp), sizeof bmp);
    // No resource has this path as its name, so the load succeeds only by way of the file.
    IDirectDrawSurface4* s = LoadBitmapSurface(directDraw, p.c_str(), 0, 0);
    ASSERT_NE(s, nullptr);
    // The mask leaves out the top byte, which carries no colour, and the rest must be the
    // picture's red pixel.
    EXPECT_EQ(firstPixel(s) & 0xFFFFFF, 0xFF0000u);
    s->Release();
    fs::remove(p);
}

TEST_F(ProgramOnHeadless, ReportErrorTextsAndIcons) {
    const std::string caption = std::string("caption=\"") + tests::WindowCaption + "\"";
    // Each row gives the trace line with '#' where the caption belongs. ExitNotice goes with flags
    // 0x10 and the closing exit sentence, FallbackNotice with 0x30 and the rasterizer sentence;
    // modes 0 and 7 add no sentence. Codes without a text of their own, such as 0, E_FAIL and
    // NoFrontBuffer, share the generic application error.
    const struct {
        HRESULT code;
        INT mode;
        const char* line;
    } cases[] = {
        {NoDirectDraw, ExitNotice, "flags=0x10 # text=\"No DirectDraw\\n\\nThis sample will now exit.\""},
        {No3DDevice, FallbackNotice, "flags=0x30 # text=\"No 3D Device\\n\\nSwitching to software rasterizer.\""},
        {0, ExitNotice,
         "flags=0x10 # text=\"Generic application error.\\n\\nEnable debug output for detailed information.\\n\\nThis "
         "sample will now exit.\""},
        {E_FAIL, 0, "flags=0x30 # text=\"Generic application error.\\n\\nEnable debug output for detailed information.\""},
        {GenericInitError, 7,
         "flags=0x30 # text=\"Generic initialization error.\\n\\nEnable debug output for detailed information.\""},
        {NoDirectDrawLibrary, 0, "flags=0x30 # text=\"Generic application error.\\n\\nEnable debug output for detailed information.\""},
        {NoDeviceOfRequestedKind, 0, "flags=0x30 # text=\"Generic application error.\\n\\nEnable debug output for detailed information.\""},
        {NoFrontBuffer, 0, "flags=0x30 # text=\"Generic application error.\\n\\nEnable debug output for detailed information.\""},
        {NoRenderTarget, 0, "flags=0x30 # text=\"No render target\""},
        {E_OUTOFMEMORY, 0, "flags=0x30 # text=\"Not enough memory!\""},
        {NeedHighColourDesktop, ExitNotice,
         "flags=0x10 # text=\"This sample requires a 16-bit (or higher) display mode\\nto run in a window.\\n\\nPlease "
         "switch your desktop settings accordingly.\\n\\nThis sample will now exit.\""},
        {NoCompatibleDevice, 0,
         "flags=0x30 # text=\"Could not find any compatible devices.\\n\\nTry enabling the reference rasterizer "
         "using\\nEnableRefRast.reg.\""},
        {DDERR_OUTOFVIDEOMEMORY, FallbackNotice,
         "flags=0x30 # text=\"There was insufficient video memory to use the\\nhardware device.\\n\\nSwitching to "
         "software rasterizer.\""},
    };
    for (auto& c : cases) ReportError(c.code, c.mode);
    ShowRenderError();
    auto lines = traceLines("msgbox");
    // One line for each row and one for ShowRenderError. It must stop here on a mismatch, since
    // the loop below indexes `lines` by row.
    ASSERT_EQ(lines.size(), std::size(cases) + 1);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        std::string expected = "msgbox " + std::string(cases[i].line);
        expected.replace(expected.find('#'), 1, caption);
        EXPECT_EQ(lines[i], expected) << std::hex << cases[i].code;
    }
    // ShowRenderError comes last in the trace, and its text, unlike the exit sentence above, has
    // no full stop.
    EXPECT_EQ(lines.back(), "msgbox flags=0x10 " + caption +
                                " text=\"An error occurred during rendering.\\n\\nThis sample will now exit\"");
}
