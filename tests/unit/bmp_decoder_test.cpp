// BMP decoding: the depths the program's pictures use come out as 0x00RRGGBB rows top first, and
// damaged or oversized files are refused without being handed to the decoder.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "backend/bmp.h"


namespace {

using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = v & 0xFF;
    b[at + 1] = (v >> 8) & 0xFF;
}
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
}

// A BMP with a 40-byte info header. `rows` are the pixel rows as stored (bottom row first for a
// positive height), each already padded; `palette` holds 0x00RRGGBB entries.
Bytes MakeBmp(int width, int height, int bits, const std::vector<std::uint32_t>& palette, const Bytes& rows) {
    const std::size_t offset = 14 + 40 + palette.size() * 4;
    Bytes b(offset);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, static_cast<std::uint32_t>(offset + rows.size()));
    Put32(b, 10, static_cast<std::uint32_t>(offset));
    Put32(b, 14, 40);
    Put32(b, 18, static_cast<std::uint32_t>(width));
    Put32(b, 22, static_cast<std::uint32_t>(height));
    Put16(b, 26, 1);
    Put16(b, 28, static_cast<std::uint32_t>(bits));
    Put32(b, 34, static_cast<std::uint32_t>(rows.size()));
    Put32(b, 46, static_cast<std::uint32_t>(palette.size()));
    for (std::size_t i = 0; i < palette.size(); ++i) Put32(b, 54 + 4 * i, palette[i]);
    b.insert(b.end(), rows.begin(), rows.end());
    return b;
}

std::size_t RowBytes(int width, int bits) { return ((std::size_t(width) * bits + 31) / 32) * 4; }

// 1-bit, black and white, all pixels 0 except the very first of the stored data.
Bytes MakeMono(int width, int height) {
    Bytes rows(RowBytes(width, 1) * height);
    rows[0] = 0x80;
    return MakeBmp(width, height, 1, {0x000000, 0xFFFFFF}, rows);
}

TEST(DecodeBmp, TwentyFourBitRowsComeTopFirst) {
    // 3 by 2: rows of 9 bytes padded to 12, stored bottom row first, pixels as B, G, R.
    const Bytes rows = {
        0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0, 0, 0,  // bottom: red, green, blue
        0x01, 0x02, 0x03, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0, 0, 0,  // top: 030201, white, black
    };
    const Bytes file = MakeBmp(3, 2, 24, {}, rows);
    kit::Image image;
    ASSERT_TRUE(kit::decodeBmp(file.data(), file.size(), &image));
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.bitsPerPixel, 24);
    EXPECT_EQ(image.pixels,
              (std::vector<std::uint32_t>{0x030201, 0xFFFFFF, 0x000000, 0xFF0000, 0x00FF00, 0x0000FF}));

    // A negative height stores the top row first.
    const Bytes topDown = MakeBmp(3, -2, 24, {}, rows);
    ASSERT_TRUE(kit::decodeBmp(topDown.data(), topDown.size(), &image));
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.pixels[0], 0xFF0000u);
}

TEST(DecodeBmp, EightBitPaletteIsLookedUp) {
    // 2 by 2 with a grey ramp palette, as the particle texture is stored.
    std::vector<std::uint32_t> palette;
    for (std::uint32_t i = 0; i < 256; ++i) palette.push_back(i * 0x010101);
    const Bytes rows = {0x10, 0x20, 0, 0, 0xF0, 0xFF, 0, 0};
    const Bytes file = MakeBmp(2, 2, 8, palette, rows);
    kit::Image image;
    ASSERT_TRUE(kit::decodeBmp(file.data(), file.size(), &image));
    EXPECT_EQ(image.bitsPerPixel, 8);
    EXPECT_EQ(image.pixels, (std::vector<std::uint32_t>{0xF0F0F0, 0xFFFFFF, 0x101010, 0x202020}));
}

TEST(DecodeBmp, SidesUpToTheLimitAreAccepted) {
    const Bytes wide = MakeMono(16384, 1);
    kit::Image image;
    ASSERT_TRUE(kit::decodeBmp(wide.data(), wide.size(), &image));
    EXPECT_EQ(image.width, 16384);
    EXPECT_EQ(image.bitsPerPixel, 1);
    EXPECT_EQ(image.pixels[0], 0xFFFFFFu);
    EXPECT_EQ(image.pixels[1], 0u);
}

TEST(DecodeBmp, DamagedOrOversizedFilesAreRefused) {
    const Bytes good = MakeBmp(2, 2, 24, {}, Bytes(16, 0x7F));
    auto with = [&](std::size_t at, std::uint32_t value, bool wide = true) {
        Bytes b = good;
        if (wide) Put32(b, at, value);
        else Put16(b, at, value);
        return b;
    };
    const struct {
        const char* what;
        Bytes data;
    } cases[] = {
        {"empty", {}},
        {"magic only", {'B', 'M'}},
        {"not a bitmap", Bytes(200, 0x41)},
        {"header cut short", Bytes(good.begin(), good.begin() + 30)},
        {"pixels cut short", Bytes(good.begin(), good.end() - 1)},
        {"zero width", with(18, 0)},
        {"negative width", with(18, 0xFFFFFFFE)},
        {"zero height", with(22, 0)},
        {"odd depth", with(28, 7, false)},
        {"unknown compression", with(30, 4)},
        {"run-length on 24 bits", with(30, 1)},
        {"pixel offset past the end", with(10, 5000)},
        {"pixel offset inside the header", with(10, 20)},
        {"unknown header size", with(14, 20)},
        {"claims a huge width", with(18, 100000)},
        {"too many palette colours", MakeBmp(1, 1, 8, std::vector<std::uint32_t>(300), Bytes(4))},
        {"palette past the end", MakeBmp(1, 1, 8, {}, Bytes(4))},  // no count: all 256 colours
        {"wider than 16384", MakeMono(16385, 1)},
        {"higher than 16384", MakeMono(1, 16385)},
        {"more than 64 Mi pixels", MakeMono(8192, 8193)},
    };
    for (const auto& c : cases) {
        kit::Image image;
        EXPECT_FALSE(kit::decodeBmp(c.data.data(), c.data.size(), &image)) << c.what;
    }
    kit::Image image;
    EXPECT_FALSE(kit::decodeBmp(nullptr, 10, &image));
}

}  // namespace
