// The web backend's RGBA rows: the vector widening gives the bytes of the pixel-at-a-time one, in
// both pixel formats, for rows of every length around the vector widths and at odd addresses; and
// the widening itself is bit replication with opaque alpha.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "backend/web/rgba.h"

namespace {

using kit::PixelFormat;

TEST(Rgba, RowsMatchThePixelAtATimeWidening) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> byte(0, 255);
    for (const PixelFormat format : {PixelFormat::RGB565, PixelFormat::XRGB8888})
        for (int width = 1; width <= 40; ++width)
            for (int offset : {0, 1, 2}) {
                const int size = format == PixelFormat::RGB565 ? 2 : 4;
                std::vector<std::uint8_t> row(std::size_t(offset + width * size));
                for (std::uint8_t& b : row) b = static_cast<std::uint8_t>(byte(rng));
                std::vector<std::uint8_t> got(std::size_t(width) * 4 + 1, 0xAB), want = got;
                kit::web::toRgba(row.data() + offset, format, width, got.data());
                kit::web::toRgbaFrom(row.data() + offset, format, 0, width, want.data());
                ASSERT_EQ(got, want) << (size == 2 ? "565" : "8888") << ", " << width << " pixels at +" << offset;
            }
}

TEST(Rgba, WideningReplicatesTheTopBits) {
    struct Case {
        std::uint16_t pixel;
        std::uint8_t r, g, b;
    };
    const Case cases[] = {{0x0000, 0, 0, 0}, {0xFFFF, 255, 255, 255}, {0xF800, 255, 0, 0},
                          {0x07E0, 0, 255, 0}, {0x001F, 0, 0, 255},   {0x8410, 132, 130, 132}};
    for (const Case& c : cases) {
        std::uint8_t row[16], out[32];
        for (int i = 0; i < 8; ++i) row[2 * i] = c.pixel & 0xFF, row[2 * i + 1] = c.pixel >> 8;
        kit::web::toRgba(row, PixelFormat::RGB565, 8, out);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(out[4 * i], c.r) << std::hex << c.pixel;
            EXPECT_EQ(out[4 * i + 1], c.g) << std::hex << c.pixel;
            EXPECT_EQ(out[4 * i + 2], c.b) << std::hex << c.pixel;
            EXPECT_EQ(out[4 * i + 3], 255);
        }
    }
}

}  // namespace
