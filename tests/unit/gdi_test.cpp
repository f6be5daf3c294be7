// The kit's GDI: loading DIB sections from the resource table and from files, GetObjectA, DC and
// bitmap lifetime, StretchBlt with format conversion, GetPixel/SetPixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "kitinternal.h"
#include "services/objects.h"
#include "windows.h"

namespace {

using kit::PixelBuffer;
using kit::PixelFormat;

// A BMP file (bottom-up rows) of the given picture, 0x00RRGGBB top first, at 24 or 8 bits per
// pixel; the 8-bit form gets a palette of the picture's distinct colours.
std::vector<std::uint8_t> makeBmp(int w, int h, int bits, const std::vector<std::uint32_t>& xrgb) {
    std::vector<std::uint32_t> palette;
    if (bits == 8)
        for (std::uint32_t c : xrgb)
            if (std::find(palette.begin(), palette.end(), c) == palette.end()) palette.push_back(c);
    const int rowBytes = ((w * bits + 31) / 32) * 4;
    const std::uint32_t offset = 14 + 40 + static_cast<std::uint32_t>(palette.size()) * 4;
    const std::uint32_t fileSize = offset + static_cast<std::uint32_t>(rowBytes * h);
    std::vector<std::uint8_t> b;
    auto u16 = [&](std::uint32_t v) { b.push_back(v & 0xFF), b.push_back((v >> 8) & 0xFF); };
    auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    b.push_back('B'), b.push_back('M');
    u32(fileSize), u32(0), u32(offset);
    u32(40), u32(static_cast<std::uint32_t>(w)), u32(static_cast<std::uint32_t>(h)), u16(1), u16(static_cast<std::uint32_t>(bits));
    u32(0), u32(static_cast<std::uint32_t>(rowBytes * h)), u32(2835), u32(2835);
    u32(static_cast<std::uint32_t>(palette.size())), u32(0);
    for (std::uint32_t c : palette) u32(c);  // B, G, R, 0 in memory order
    for (int y = h - 1; y >= 0; --y) {
        std::size_t start = b.size();
        for (int x = 0; x < w; ++x) {
            std::uint32_t c = xrgb[static_cast<std::size_t>(y * w + x)];
            if (bits == 8) {
                b.push_back(static_cast<std::uint8_t>(std::find(palette.begin(), palette.end(), c) - palette.begin()));
            } else {
                b.push_back(c & 0xFF), b.push_back((c >> 8) & 0xFF), b.push_back((c >> 16) & 0xFF);
            }
        }
        b.resize(start + static_cast<std::size_t>(rowBytes), 0);
    }
    return b;
}

// A 3 by 2 picture with a distinct colour at every pixel.
const std::vector<std::uint32_t> kPicture = {0x00FF0000, 0x0000FF00, 0x000000FF,
                                             0x00123456, 0x00FFFFFF, 0x00808080};

std::vector<std::uint32_t> bitmapPixels(HBITMAP bitmap) {
    BITMAP bm{};
    if (GetObjectA(bitmap, sizeof bm, &bm) != sizeof bm) return {};
    auto* p = static_cast<const std::uint32_t*>(bm.bmBits);
    return std::vector<std::uint32_t>(p, p + bm.bmWidth * bm.bmHeight);
}

// Every test must give back every bitmap and DC it made.
class Gdi : public ::testing::Test {
protected:
    void SetUp() override {
        bitmaps_ = kit::liveObjects("bitmap");
        dcs_ = kit::liveObjects("dc");
    }
    void TearDown() override {
        EXPECT_EQ(kit::liveObjects("bitmap"), bitmaps_);
        EXPECT_EQ(kit::liveObjects("dc"), dcs_);
        for (const std::string& f : files_) std::remove(f.c_str());
    }
    std::string writeFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        // Named by process: ctest runs tests side by side, and two of them writing one file would read
        // each other's half-written pictures.
        std::string path = ::testing::TempDir() + "gdi_test_" + std::to_string(getpid()) + "_" + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        files_.push_back(path);
        return path;
    }
    HBITMAP loadFile(const std::string& path, int cx = 0, int cy = 0) {
        return static_cast<HBITMAP>(LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, cx, cy,
                                               LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    }
    HBITMAP loadResource(const char* name) {
        return static_cast<HBITMAP>(LoadImageA(GetModuleHandleA(nullptr), name, IMAGE_BITMAP, 0, 0,
                                               LR_CREATEDIBSECTION));
    }

private:
    int bitmaps_ = 0, dcs_ = 0;
    std::vector<std::string> files_;
};

// A w by h block of pixels in one format, with a buffer DC over it (as a surface's GetDC gives).
struct Buf {
    Buf(int w, int h, PixelFormat f)
        : width(w), format(f), memory(static_cast<std::size_t>(w * h * kit::bytesPerPixel(f)), 0) {
        dc = kit::createBufferDC(PixelBuffer{memory.data(), w, h, w * kit::bytesPerPixel(f), f});
    }
    ~Buf() { kit::releaseBufferDC(dc); }
    // The raw pixel value, in the buffer's own format.
    std::uint32_t raw(int x, int y) const {
        std::uint32_t v = 0;
        std::memcpy(&v, memory.data() + offset(x, y), static_cast<std::size_t>(kit::bytesPerPixel(format)));
        return v;
    }
    void setRaw(int x, int y, std::uint32_t v) {
        std::memcpy(memory.data() + offset(x, y), &v, static_cast<std::size_t>(kit::bytesPerPixel(format)));
    }
    std::size_t offset(int x, int y) const {
        return static_cast<std::size_t>((y * width + x) * kit::bytesPerPixel(format));
    }
    int width;
    PixelFormat format;
    std::vector<std::uint8_t> memory;
    HDC dc = nullptr;
};

// ---- loading ------------------------------------------------------------------------------------

TEST_F(Gdi, ProgramResourcesLoadByNameWithoutRegardToCase) {
    struct Case {
        const char* name;
        int width, height, bits;
    } cases[] = {{"IDB_BITMAP1", 640, 865, 24}, {"idb_Bitmap1", 640, 865, 24}, {"firework.bmp", 8, 8, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HBITMAP bitmap = loadResource(c.name);
        ASSERT_NE(bitmap, nullptr);
        BITMAP bm{};
        EXPECT_EQ(GetObjectA(bitmap, sizeof bm, &bm), static_cast<int>(sizeof bm));
        EXPECT_EQ(bm.bmWidth, c.width);
        EXPECT_EQ(bm.bmHeight, c.height);
        EXPECT_EQ(bm.bmBitsPixel, c.bits);
        EXPECT_TRUE(DeleteObject(bitmap));
    }
}

TEST_F(Gdi, ResourceAndItsFileGiveTheSamePixels) {
    HBITMAP fromResource = loadResource("IDB_BITMAP1");
    HBITMAP fromFile = loadFile(QUILL_BINARY_DIR "/generated/IDB_BITMAP1.bmp");
    ASSERT_NE(fromResource, nullptr);
    ASSERT_NE(fromFile, nullptr);
    std::vector<std::uint32_t> a = bitmapPixels(fromResource), b = bitmapPixels(fromFile);
    EXPECT_EQ(a.size(), 640u * 865u);
    EXPECT_TRUE(a == b);
    DeleteObject(fromResource);
    DeleteObject(fromFile);
}

TEST_F(Gdi, FilesLoadAtTheirDepthWithExactPixels) {
    for (int bits : {24, 8}) {
        SCOPED_TRACE(bits);
        HBITMAP bitmap = loadFile(writeFile("pic" + std::to_string(bits) + ".bmp", makeBmp(3, 2, bits, kPicture)));
        ASSERT_NE(bitmap, nullptr);
        BITMAP bm{};
        ASSERT_EQ(GetObjectA(bitmap, sizeof bm, &bm), static_cast<int>(sizeof bm));
        EXPECT_EQ(bm.bmType, 0);
        EXPECT_EQ(bm.bmWidth, 3);
        EXPECT_EQ(bm.bmHeight, 2);
        EXPECT_EQ(bm.bmWidthBytes, bits == 24 ? 10 : 4);  // rounded up to whole 16-bit words
        EXPECT_EQ(bm.bmPlanes, 1);
        EXPECT_EQ(bm.bmBitsPixel, bits);
        EXPECT_EQ(bitmapPixels(bitmap), kPicture);  // bmBits: XRGB, top row first
        EXPECT_TRUE(DeleteObject(bitmap));
    }
}

TEST_F(Gdi, RequestedSizeStretchesWhileLoading) {
    // 2 by 2: A B / C D.
    const std::vector<std::uint32_t> quad = {0xA, 0xB, 0xC, 0xD};
    std::string path = writeFile("quad.bmp", makeBmp(2, 2, 24, quad));
    struct Case {
        int cx, cy, width, height;
        std::vector<std::uint32_t> pixels;
    } cases[] = {
        {0, 0, 2, 2, quad},
        {4, 0, 4, 2, {0xA, 0xA, 0xB, 0xB, 0xC, 0xC, 0xD, 0xD}},
        {0, 3, 2, 3, {0xA, 0xB, 0xC, 0xD, 0xC, 0xD}},  // centre sampling: rows 0, 1, 1
        {1, 1, 1, 1, {0xD}},                           // the pixel under the centre
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cx << "x" << c.cy);
        HBITMAP bitmap = loadFile(path, c.cx, c.cy);
        ASSERT_NE(bitmap, nullptr);
        BITMAP bm{};
        GetObjectA(bitmap, sizeof bm, &bm);
        EXPECT_EQ(bm.bmWidth, c.width);
        EXPECT_EQ(bm.bmHeight, c.height);
        EXPECT_EQ(bm.bmBitsPixel, 24);
        EXPECT_EQ(bitmapPixels(bitmap), c.pixels);
        DeleteObject(bitmap);
    }
}

TEST_F(Gdi, LoadFailuresGiveNoBitmap) {
    std::vector<std::uint8_t> good = makeBmp(3, 2, 24, kPicture);
    std::string truncated = writeFile("truncated.bmp", std::vector<std::uint8_t>(good.begin(), good.begin() + 60));
    std::string notBmp = writeFile("text.bmp", {'h', 'e', 'l', 'l', 'o'});
    std::string goodPath = writeFile("good.bmp", good);

    EXPECT_EQ(loadResource("NO_SUCH_BITMAP"), nullptr);
    EXPECT_EQ(loadResource(MAKEINTRESOURCEA(9999)), nullptr);
    EXPECT_EQ(loadFile(::testing::TempDir() + "gdi_test_missing.bmp"), nullptr);
    EXPECT_EQ(loadFile(truncated), nullptr);
    EXPECT_EQ(loadFile(notBmp), nullptr);
    // The resource table does not know file names, and files are only read when asked for.
    EXPECT_EQ(loadResource(goodPath.c_str()), nullptr);
    EXPECT_EQ(LoadImageA(nullptr, goodPath.c_str(), 1 /* not a bitmap */, 0, 0, LR_LOADFROMFILE), nullptr);
    EXPECT_EQ(loadFile(goodPath, -1, 0), nullptr);
}

TEST_F(Gdi, GetObjectRefusesBadHandlesAndShortBuffers) {
    HBITMAP bitmap = loadFile(writeFile("p.bmp", makeBmp(3, 2, 24, kPicture)));
    ASSERT_NE(bitmap, nullptr);
    BITMAP bm{};
    int dummy = 0;
    EXPECT_EQ(GetObjectA(nullptr, sizeof bm, &bm), 0);
    EXPECT_EQ(GetObjectA(&dummy, sizeof bm, &bm), 0);
    EXPECT_EQ(GetObjectA(bitmap, sizeof bm - 1, &bm), 0);
    EXPECT_EQ(GetObjectA(bitmap, 0, nullptr), static_cast<int>(sizeof bm));  // the size it needs
    DeleteObject(bitmap);
    EXPECT_EQ(GetObjectA(bitmap, sizeof bm, &bm), 0);  // deleted
}

// ---- DCs and selection --------------------------------------------------------------------------

TEST_F(Gdi, SelectedBitmapCannotBeDeletedUntilItsDcLetsGo) {
    const int bitmaps = kit::liveObjects("bitmap"), dcs = kit::liveObjects("dc");
    std::string path = writeFile("p.bmp", makeBmp(3, 2, 24, kPicture));
    HBITMAP first = loadFile(path), second = loadFile(path);
    HDC dc = CreateCompatibleDC(nullptr), other = CreateCompatibleDC(nullptr);
    ASSERT_TRUE(first && second && dc && other);
    EXPECT_EQ(kit::liveObjects("bitmap"), bitmaps + 2);
    EXPECT_EQ(kit::liveObjects("dc"), dcs + 2);

    HGDIOBJ original = SelectObject(dc, first);
    EXPECT_NE(original, nullptr);  // the DC's own default bitmap
    EXPECT_EQ(SelectObject(other, first), nullptr);  // already in a DC
    EXPECT_FALSE(DeleteObject(first));
    EXPECT_EQ(SelectObject(dc, second), first);
    EXPECT_TRUE(DeleteObject(first));  // no longer selected
    EXPECT_FALSE(DeleteObject(second));
    EXPECT_EQ(SelectObject(dc, original), second);
    EXPECT_TRUE(DeleteObject(original));  // stock: a harmless no-op

    // Deleting the DC releases its bitmap.
    EXPECT_NE(SelectObject(dc, second), nullptr);
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_TRUE(DeleteObject(second));
    EXPECT_FALSE(DeleteObject(second));  // already gone
    EXPECT_FALSE(DeleteDC(dc));
    EXPECT_FALSE(DeleteObject(reinterpret_cast<HGDIOBJ>(other)));  // a DC is not deleted through DeleteObject
    EXPECT_TRUE(DeleteDC(other));

    // A surface's DC is only given back through releaseBufferDC.
    Buf surface(2, 2, PixelFormat::RGB565);
    EXPECT_FALSE(DeleteDC(surface.dc));
    EXPECT_EQ(SelectObject(surface.dc, original), nullptr);
}

// ---- StretchBlt ---------------------------------------------------------------------------------

TEST_F(Gdi, BitmapCopiesOneToOneIntoASurfaceOfEitherFormat) {
    HBITMAP bitmap = loadFile(writeFile("p.bmp", makeBmp(3, 2, 24, kPicture)));
    HDC memory = CreateCompatibleDC(nullptr);
    SelectObject(memory, bitmap);
    // XRGB -> 5-6-5 keeps the high bits, as a display driver does.
    const std::uint32_t as565[] = {0xF800, 0x07E0, 0x001F, 0x11AA, 0xFFFF, 0x8410};
    for (PixelFormat format : {PixelFormat::RGB565, PixelFormat::XRGB8888}) {
        Buf surface(3, 2, format);
        EXPECT_TRUE(StretchBlt(surface.dc, 0, 0, 3, 2, memory, 0, 0, 3, 2, SRCCOPY));
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(surface.raw(i % 3, i / 3), format == PixelFormat::RGB565 ? as565[i] : kPicture[static_cast<std::size_t>(i)]) << i;
    }
    DeleteDC(memory);
    DeleteObject(bitmap);
}

TEST_F(Gdi, StretchConvertsBothWays) {
    // 5-6-5 -> XRGB replicates the high bits into the low ones.
    Buf small(2, 1, PixelFormat::RGB565);
    small.setRaw(0, 0, 0x07E0);
    small.setRaw(1, 0, 0x8410);
    Buf wide(4, 2, PixelFormat::XRGB8888);
    EXPECT_TRUE(StretchBlt(wide.dc, 0, 0, 4, 2, small.dc, 0, 0, 2, 1, SRCCOPY));
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(wide.raw(0, y), 0x0000FF00u);
        EXPECT_EQ(wide.raw(1, y), 0x0000FF00u);
        EXPECT_EQ(wide.raw(2, y), 0x00848284u);
        EXPECT_EQ(wide.raw(3, y), 0x00848284u);
    }
    // And back down again, sampling the pixel under each centre.
    wide.setRaw(3, 1, 0x00FF0000);
    Buf back(2, 1, PixelFormat::RGB565);
    EXPECT_TRUE(StretchBlt(back.dc, 0, 0, 2, 1, wide.dc, 0, 0, 4, 2, SRCCOPY));
    EXPECT_EQ(back.raw(0, 0), 0x07E0u);
    EXPECT_EQ(back.raw(1, 0), 0xF800u);
}

TEST_F(Gdi, BlitsClipToBothDcs) {
    Buf src(2, 2, PixelFormat::XRGB8888);
    for (int i = 0; i < 4; ++i) src.setRaw(i % 2, i / 2, 0x10 + static_cast<std::uint32_t>(i));
    struct Case {
        int x, y, w, h, sx, sy, sw, sh;
        std::vector<std::uint32_t> expect;  // the 3 by 3 destination, 0 where untouched
    } cases[] = {
        {1, 1, 2, 2, 0, 0, 2, 2, {0, 0, 0, 0, 0x10, 0x11, 0, 0x12, 0x13}},
        {2, 2, 2, 2, 0, 0, 2, 2, {0, 0, 0, 0, 0, 0, 0, 0, 0x10}},                   // off the destination
        {-1, 0, 3, 1, 0, 0, 3, 1, {0x11, 0, 0, 0, 0, 0, 0, 0, 0}},                  // left of it, and past the source
        {0, 0, 3, 3, -1, -1, 3, 3, {0, 0, 0, 0, 0x10, 0x11, 0, 0x12, 0x13}},         // source starts outside
        {0, 0, 3, 3, -1, -1, 2, 2, {0, 0, 0, 0, 0x10, 0x10, 0, 0x10, 0x10}},         // stretched, half outside
        {0, 0, 1, 1, 0, 0, 2, 2, {0x13, 0, 0, 0, 0, 0, 0, 0, 0}},                   // shrunk to one pixel
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " from " << c.sx << "," << c.sy << " " << c.sw);
        Buf dest(3, 3, PixelFormat::XRGB8888);
        EXPECT_TRUE(StretchBlt(dest.dc, c.x, c.y, c.w, c.h, src.dc, c.sx, c.sy, c.sw, c.sh, SRCCOPY));
        for (int i = 0; i < 9; ++i) EXPECT_EQ(dest.raw(i % 3, i / 3), c.expect[static_cast<std::size_t>(i)]) << i;
    }
}

TEST_F(Gdi, BlitWithinOneDcHandlesOverlap) {
    // Shifting by one pixel, across and down, one to one and stretched: each must read the
    // picture as it was before the copy began.
    struct Case {
        int w, h, x, y, sw, sh;
        std::vector<std::uint32_t> expect;
    } cases[] = {
        {4, 1, 1, 0, 3, 1, {0x1000, 0x1000, 0x2000, 0x3000}},
        {1, 4, 0, 1, 1, 3, {0x1000, 0x1000, 0x2000, 0x3000}},
        {1, 4, 0, 1, 1, 2, {0x1000, 0x1000, 0x2000, 0x2000}},  // rows 0, 1, 1 stretched over 1..3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " sh " << c.sh);
        Buf b(c.w, c.h, PixelFormat::RGB565);
        for (int i = 0; i < 4; ++i) b.setRaw(i % c.w, i / c.w, 0x1000u * static_cast<std::uint32_t>(i + 1));
        EXPECT_TRUE(StretchBlt(b.dc, c.x, c.y, c.sw, c.h - c.y, b.dc, 0, 0, c.sw, c.sh, SRCCOPY));
        for (int i = 0; i < 4; ++i) EXPECT_EQ(b.raw(i % c.w, i / c.w), c.expect[static_cast<std::size_t>(i)]) << i;
    }
}

TEST_F(Gdi, UnsupportedBlitsFail) {
    Buf a(2, 2, PixelFormat::XRGB8888), b(2, 2, PixelFormat::XRGB8888);
    int dummy = 0;
    EXPECT_FALSE(StretchBlt(a.dc, 0, 0, -2, 2, b.dc, 0, 0, 2, 2, SRCCOPY));  // mirrored
    EXPECT_FALSE(StretchBlt(a.dc, 0, 0, 2, 2, b.dc, 2, 0, -2, 2, SRCCOPY));
    EXPECT_FALSE(StretchBlt(a.dc, 0, 0, 2, 2, b.dc, 0, 0, 2, 2, 0x00EE0086 /* SRCPAINT */));
    EXPECT_FALSE(BitBlt(a.dc, 0, 0, 2, 2, nullptr, 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(reinterpret_cast<HDC>(&dummy), 0, 0, 2, 2, b.dc, 0, 0, SRCCOPY));
}

// ---- GetPixel / SetPixel ------------------------------------------------------------------------

TEST_F(Gdi, SetPixelStoresTheColourInTheDcsFormat) {
    struct Case {
        PixelFormat format;
        COLORREF colour;
        std::uint32_t stored;
        COLORREF returned;  // what the format could hold
    } cases[] = {
        {PixelFormat::RGB565, 0x0000FF00, 0x07E0, 0x0000FF00},
        {PixelFormat::RGB565, 0x000000FF, 0xF800, 0x000000FF},
        {PixelFormat::RGB565, 0x00FF0000, 0x001F, 0x00FF0000},
        {PixelFormat::RGB565, 0x00563412, 0x11AA, 0x00523410},
        {PixelFormat::XRGB8888, 0x0000FF00, 0x0000FF00, 0x0000FF00},
        {PixelFormat::XRGB8888, 0x000000FF, 0x00FF0000, 0x000000FF},
        {PixelFormat::XRGB8888, 0x00563412, 0x00123456, 0x00563412},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.colour);
        Buf b(2, 2, c.format);
        EXPECT_EQ(SetPixel(b.dc, 1, 1, c.colour), c.returned);
        EXPECT_EQ(b.raw(1, 1), c.stored);
        EXPECT_EQ(GetPixel(b.dc, 1, 1), c.returned);
        // Writing back what was read leaves the pixel as it was.
        EXPECT_EQ(SetPixel(b.dc, 1, 1, GetPixel(b.dc, 1, 1)), c.returned);
        EXPECT_EQ(b.raw(1, 1), c.stored);
    }
}

TEST_F(Gdi, PixelsOutsideOrWithoutADcAreInvalid) {
    Buf b(2, 2, PixelFormat::RGB565);
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {2, 0}, {0, 2}}) {
        EXPECT_EQ(GetPixel(b.dc, x, y), CLR_INVALID);
        EXPECT_EQ(SetPixel(b.dc, x, y, 0), CLR_INVALID);
    }
    EXPECT_EQ(GetPixel(nullptr, 0, 0), CLR_INVALID);
    EXPECT_EQ(SetPixel(nullptr, 0, 0, 0), CLR_INVALID);

    // A bitmap in a memory DC reads back through the DC.
    HBITMAP bitmap = loadFile(writeFile("p.bmp", makeBmp(3, 2, 8, kPicture)));
    HDC memory = CreateCompatibleDC(nullptr);
    SelectObject(memory, bitmap);
    EXPECT_EQ(GetPixel(memory, 0, 0), 0x000000FFu);  // red
    EXPECT_EQ(GetPixel(memory, 0, 1), 0x00563412u);
    EXPECT_EQ(GetPixel(memory, 3, 0), CLR_INVALID);
    DeleteDC(memory);
    DeleteObject(bitmap);
}

}  // namespace
