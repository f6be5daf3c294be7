// The asset generator and the text data file: the invariants the program relies on when it
// loads the canvas (layout, key colour, glyph inks), the particle texture and the text pages.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tests/unit/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A file that can't be opened gives an empty vector instead of an error, so callers must check the
// size before indexing.
Bytes ReadAll(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Reads little-endian: bytes 36 00 00 00 (hex) give 54. The top byte is widened to unsigned first,
// since shifting a promoted int by 24 could reach the sign bit. Nothing checks bounds, so at + 3
// must lie inside the file.
std::uint32_t U32(const Bytes& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t U16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)); }

// The ordering exists so that colours can be kept in a std::set; equality serves the pixel counts.
struct Rgb {
    int r, g, b;
    bool operator<(const Rgb& o) const { return std::tie(r, g, b) < std::tie(o.r, o.g, o.b); }
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
constexpr Rgb kKey{0, 255, 0};
constexpr Rgb kWhite{255, 255, 255};

#ifdef QUILL_ART_EXE
// Runs the generator into a fresh folder held in `dir`: the folder, or "" when it failed.
fs::path RunGenerator(std::optional<kit::testing::TempDir>& dir) {
    dir.emplace("quill-art-test");
    if (dir->path().empty()) return {};
    // Both paths are quoted so that spaces in them survive the shell.
    const std::string command = std::string("\"") + QUILL_ART_EXE + "\" \"" + dir->path().string() + "\"";
    if (std::system(command.c_str()) != 0) return {};
    return dir->path();
}
#endif

// The generator runs twice for the whole suite, not once per test. Tests share the loaded bytes
// through static members and must only read them.
class ArtTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
#ifdef QUILL_ART_EXE
        first_ = RunGenerator(firstDir_);
        second_ = RunGenerator(secondDir_);
        // Only the first run is loaded here. A failed second run goes unnoticed until
        // RunsAreByteIdentical checks for it.
        if (!first_.empty()) {
            canvas_ = ReadAll(first_ / "IDB_BITMAP1.bmp");
            spot_ = ReadAll(first_ / "FIREWORK.BMP");
        }
#endif
    }
    static void TearDownTestSuite() {
        firstDir_.reset();
        secondDir_.reset();
    }
    void SetUp() override {
#ifndef QUILL_ART_EXE
        GTEST_SKIP() << "QUILL_ART_EXE not defined";
#endif
        // A fatal failure in SetUp keeps the test body from running, so the bodies may index the
        // files. The minimum sizes are 1,660,854 bytes for the canvas and 1142 for the texture.
        ASSERT_FALSE(first_.empty()) << "generator failed";
        ASSERT_GE(canvas_.size(), 54u + 1920u * 865u);
        ASSERT_GE(spot_.size(), 54u + 1024u + 64u);
    }

    // Pixel of the 24-bit canvas, rows counted from the top.
    static Rgb CanvasPixel(int x, int y) {
        // Rows are stored bottom first, hence 864 - y. A row is 640 * 3 = 1920 bytes, already a
        // multiple of four, so it has no padding. With pixel data at 54, row 864 starts at 54 and
        // row 0 at 1,658,934.
        const std::size_t at = U32(canvas_, 10) + static_cast<std::size_t>(864 - y) * 1920 + x * 3;
        // The file stores blue, green, red.
        return {canvas_[at + 2], canvas_[at + 1], canvas_[at]};
    }

    static inline std::optional<kit::testing::TempDir> firstDir_, secondDir_;
    static inline fs::path first_, second_;
    static inline Bytes canvas_, spot_;
};

TEST_F(ArtTest, HeadersDescribeUncompressedBottomUpBitmaps) {
    struct Case {
        const char* name;
        const Bytes* file;
        std::uint32_t width, height, bits, paletteBytes;
    };
    const Case cases[] = {
        {"IDB_BITMAP1.bmp", &canvas_, 640, 865, 24, 0},
        {"FIREWORK.BMP", &spot_, 8, 8, 8, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes& b = *c.file;
        // Rows are rounded up to whole 32-bit words: 640 * 24 bits gives 1920 bytes, 8 * 8 bits
        // gives 8.
        const std::uint32_t stride = (c.width * c.bits + 31) / 32 * 4;
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(b[1], 'M');
        EXPECT_EQ(U32(b, 2), b.size());
        EXPECT_EQ(U32(b, 10), 54 + c.paletteBytes);
        EXPECT_EQ(U32(b, 14), 40u);  // BITMAPINFOHEADER
        EXPECT_EQ(U32(b, 18), c.width);
        EXPECT_EQ(U32(b, 22), c.height);  // positive: bottom-up
        EXPECT_EQ(U16(b, 26), 1);
        EXPECT_EQ(U16(b, 28), c.bits);
        EXPECT_EQ(U32(b, 30), 0u);  // BI_RGB
        EXPECT_EQ(b.size(), 54 + c.paletteBytes + stride * c.height);
    }
}

TEST_F(ArtTest, BackgroundNeverUsesTheKeyColour) {
    // Counting first yields one failure message instead of up to 307,200.
    int keyed = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) keyed += CanvasPixel(x, y) == kKey;
    EXPECT_EQ(keyed, 0);
}

TEST_F(ArtTest, AreasOutsideBackgroundAndGlyphsAreKeyColour) {
    struct Area {
        const char* name;
        int left, top, right, bottom;  // right and bottom exclusive
    };
    // With the 47 glyph cells, which end at x = 469, these areas cover everything below the
    // background.
    const Area areas[] = {
        {"strip tail", 480, 480, 640, 496},
        {"blank glyph 47", 470, 480, 480, 496},
        {"text-block area", 0, 496, 640, 865},
    };
    for (const Area& a : areas) {
        int wrong = 0;
        for (int y = a.top; y < a.bottom; ++y)
            for (int x = a.left; x < a.right; ++x) wrong += !(CanvasPixel(x, y) == kKey);
        EXPECT_EQ(wrong, 0) << a.name;
    }
}

TEST_F(ArtTest, GlyphsUseOnlyTheFontInksAndShowWhite) {
    const std::set<Rgb> inks = {kKey, kWhite, {135, 143, 167}, {0, 0, 15}};
    for (int g = 0; g < 47; ++g) {
        int white = 0, foreign = 0;
        for (int y = 480; y < 496; ++y) {
            // Cells are 10 pixels wide: glyph 46 covers x 460 to 469.
            for (int x = 10 * g; x < 10 * g + 10; ++x) {
                const Rgb p = CanvasPixel(x, y);
                white += p == kWhite;
                foreign += inks.count(p) == 0;
            }
        }
        EXPECT_EQ(foreign, 0) << "glyph " << g;
        // A blank cell would pass the ink check alone, as the key colour is among the inks.
        EXPECT_GT(white, 0) << "glyph " << g;
    }
}

TEST_F(ArtTest, ParticleTextureIsTheGreySpot) {
    const std::uint8_t levels[8][8] = {
        {4, 20, 60, 68, 60, 28, 4, 4},       {20, 52, 100, 108, 100, 52, 28, 4}, {60, 100, 164, 188, 164, 100, 68, 4},
        {68, 108, 180, 220, 188, 108, 76, 4}, {60, 100, 164, 188, 172, 100, 68, 4}, {28, 60, 100, 116, 108, 60, 36, 4},
        {4, 28, 68, 76, 68, 28, 4, 4},       {4, 4, 4, 4, 4, 4, 4, 4},
    };
    EXPECT_EQ(U32(spot_, 46), 256u);  // colours used
    for (int i = 0; i < 256; ++i) {
        const std::size_t at = 54 + 4 * static_cast<std::size_t>(i);
        // With each entry equal to its index, the pixel bytes below can be compared directly with
        // grey levels. The fourth byte of an entry is not checked.
        EXPECT_TRUE(spot_[at] == i && spot_[at + 1] == i && spot_[at + 2] == i) << "palette entry " << i;
    }
    // Pixels start at 54 + 1024 = 1078, bottom row first, so the table's top row is read from
    // 1134.
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col)
            EXPECT_EQ(spot_[1078 + (7 - row) * 8 + col], levels[row][col]) << "row " << row << " col " << col;
}

TEST_F(ArtTest, RunsAreByteIdentical) {
    ASSERT_FALSE(second_.empty());
    // An unreadable second file comes back empty and so differs, because SetUp has already checked
    // the sizes of the first run's files.
    for (const char* name : {"IDB_BITMAP1.bmp", "FIREWORK.BMP"})
        EXPECT_TRUE(ReadAll(first_ / name) == ReadAll(second_ / name)) << name;
}

TEST(TextDataFile, HoldsFourPagesOfPaddedRowsInTheGlyphSet) {
#ifndef QUILL_DATA_DIR
    GTEST_SKIP() << "QUILL_DATA_DIR not defined";
#else
    const Bytes text = ReadAll(fs::path(QUILL_DATA_DIR) / "Pelmora.dat");
    // Fatal, because the loops below index all 768 bytes; the last row spans 744 to 767.
    ASSERT_EQ(text.size(), 32u * 24u);
    const std::string allowed = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ()-.,:?!'\"+/";
    for (std::size_t row = 0; row < 32; ++row) {
        const std::size_t start = row * 24;
        // Short lines must be padded with spaces to 22 characters; a zero byte or a lower-case
        // letter fails.
        for (std::size_t col = 0; col < 22; ++col)
            EXPECT_NE(allowed.find(static_cast<char>(text[start + col])), std::string::npos)
                << "row " << row << " col " << col;
        EXPECT_EQ(text[start + 22], '\r') << "row " << row;
        EXPECT_EQ(text[start + 23], '\n') << "row " << row;
    }
#endif
}

}  // namespace
