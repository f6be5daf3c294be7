// The rasterizer's pixel values: saturating addition in both formats, ordered dithering into
// RGB565, bilinear sampling with wrap addressing, modulation by the lit colour, perspective-correct
// texture coordinates, and the vector paths giving the portable paths' values exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "raster/raster.h"
#include "raster/spans.h"

namespace {

using kit::PixelBuffer;
using kit::PixelFormat;
using kit::d3d::Blend;
using kit::d3d::Cull;
using kit::d3d::Filter;
using kit::d3d::RasterState;
using kit::d3d::RasterTexture;
using kit::d3d::ScreenVertex;
using kit::d3d::TriangleRasterizer;
namespace spans = kit::d3d::spans;

std::uint32_t Xrgb(int r, int g, int b) { return (r << 16) | (g << 8) | b; }
std::uint16_t Rgb565(int r, int g, int b) { return static_cast<std::uint16_t>((r << 11) | (g << 5) | b); }

// One span of n pixels through the writer that the rasterizer picks.
template <typename Pixel>
std::vector<Pixel> Write(PixelFormat format, Blend blend, bool dither, std::vector<Pixel> dest,
                         const std::vector<std::uint32_t>& src, int y = 0) {
    spans::selectWriter(format, blend, dither)(reinterpret_cast<std::uint8_t*>(dest.data()), 0, y, src.data(),
                                               static_cast<int>(src.size()));
    return dest;
}

TEST(RasterBlend, AdditionSaturatesPerChannel) {
    const struct {
        std::uint32_t dest, src, sum;
    } cases[] = {
        {Xrgb(10, 20, 30), Xrgb(1, 2, 3), Xrgb(11, 22, 33)},
        {Xrgb(250, 5, 128), Xrgb(10, 250, 127), Xrgb(255, 255, 255)},
        {Xrgb(255, 0, 200), Xrgb(255, 0, 100), Xrgb(255, 0, 255)},
        {Xrgb(7, 8, 9), 0, Xrgb(7, 8, 9)},
    };
    for (const auto& c : cases) {
        // Nine pixels, so that both the four-wide steps and the tail see the case.
        const auto out = Write<std::uint32_t>(PixelFormat::XRGB8888, Blend::Add, false,
                                              std::vector<std::uint32_t>(9, c.dest), std::vector<std::uint32_t>(9, c.src));
        for (std::uint32_t p : out) EXPECT_EQ(p & 0xFFFFFF, c.sum) << std::hex << c.dest << " + " << c.src;
    }
}

TEST(RasterBlend, AdditionSaturatesPerChannelIn565) {
    const struct {
        std::uint16_t dest;
        std::uint32_t src;
        std::uint16_t sum;
    } cases[] = {
        {Rgb565(1, 2, 3), Xrgb(8, 8, 8), Rgb565(2, 4, 4)},
        {Rgb565(30, 60, 0), Xrgb(16, 16, 255), Rgb565(31, 63, 31)},
        {Rgb565(31, 0, 31), Xrgb(7, 3, 7), Rgb565(31, 0, 31)},  // below one step: truncated away
        {Rgb565(0, 63, 0), Xrgb(255, 255, 0), Rgb565(31, 63, 0)},
    };
    for (const auto& c : cases) {
        const auto out = Write<std::uint16_t>(PixelFormat::RGB565, Blend::Add, false,
                                              std::vector<std::uint16_t>(11, c.dest), std::vector<std::uint32_t>(11, c.src));
        for (std::uint16_t p : out) EXPECT_EQ(p, c.sum) << std::hex << c.dest << " + " << c.src;
    }
}

// Dithered 5-6-5 keeps black black, saturates white, and on average keeps the 8-bit level.
TEST(RasterBlend, OrderedDitherKeepsTheAverageLevel) {
    for (int level : {0, 1, 37, 100, 203, 255}) {
        long red = 0, green = 0;
        for (int y = 0; y < 4; ++y) {
            const auto out = Write<std::uint16_t>(PixelFormat::RGB565, Blend::Add, true, std::vector<std::uint16_t>(12, 0),
                                                  std::vector<std::uint32_t>(12, Xrgb(level, level, 0)), y);
            for (int x = 0; x < 4; ++x) {  // one 4x4 tile (the other columns repeat it)
                red += out[x] >> 11;
                green += (out[x] >> 5) & 63;
                EXPECT_EQ(out[x], out[x + 4]);
                EXPECT_EQ(out[x] & 31, 0);
            }
        }
        EXPECT_NEAR(red / 16.0 * 8.0, std::min(level, 248), 4.0) << level;
        EXPECT_NEAR(green / 16.0 * 4.0, std::min(level, 252), 2.0) << level;
        if (level == 0) {
            EXPECT_EQ(red + green, 0);
        }
        if (level == 255) {
            EXPECT_EQ(red, 31 * 16);
        }
    }
}

// Every writer and the bilinear sampler: the vector and the portable path agree on random data.
TEST(RasterBlend, VectorPathsMatchPortablePaths) {
    std::mt19937 random(7);
    const auto word = [&] { return static_cast<std::uint32_t>(random()); };
    for (PixelFormat format : {PixelFormat::RGB565, PixelFormat::XRGB8888})
        for (Blend blend : {Blend::Replace, Blend::Add})
            for (bool dither : {false, true})
                for (int n : {1, 7, 8, 13, 64}) {
                    std::vector<std::uint32_t> src(n), dest(n + 8);
                    for (auto& p : src) p = word() & 0xFFFFFF;
                    for (auto& p : dest) p = word();
                    std::vector<std::uint32_t> a = dest, b = dest;
                    const int x = static_cast<int>(word() % 8), y = static_cast<int>(word() % 8);
                    spans::selectWriter(format, blend, dither)(reinterpret_cast<std::uint8_t*>(a.data()), x, y,
                                                               src.data(), n);
                    spans::selectWriterPortable(format, blend, dither)(reinterpret_cast<std::uint8_t*>(b.data()), x,
                                                                       y, src.data(), n);
                    ASSERT_EQ(a, b) << static_cast<int>(format) << static_cast<int>(blend) << dither << n;
                }
    std::vector<std::uint32_t> texels(16 * 8);
    for (auto& t : texels) t = word() & 0xFFFFFF;
    spans::Sampler sampler;
    sampler.texels = texels.data();
    sampler.maskU = 15;
    sampler.maskV = 7;
    sampler.shiftU = 4;
    sampler.mulR = 256;
    sampler.mulG = 97;
    sampler.mulB = 1;
    std::vector<std::uint32_t> u(61), v(61), a(61), b(61);  // 61: groups of four, a pair and one
    for (int i = 0; i < 61; ++i) {
        u[i] = word();
        v[i] = word();
    }
    spans::sampleBilinear(sampler, u.data(), v.data(), 61, a.data());
    spans::sampleBilinearPortable(sampler, u.data(), v.data(), 61, b.data());
    EXPECT_EQ(a, b);
    // Reading whole 2x2 blocks gives the same values as reading texels one by one.
    std::vector<std::uint32_t> blocks(4 * texels.size()), c(61);
    kit::d3d::makeTexelBlocks(texels.data(), 16, 8, blocks.data());
    sampler.blocks = blocks.data();
    spans::sampleBilinear(sampler, u.data(), v.data(), 61, c.data());
    EXPECT_EQ(c, b);
    // Evenly stepping coordinates, given as a start and a step.
    for (int i = 1; i < 61; ++i) {
        u[i] = u[0] + i * 0x9E37u;
        v[i] = v[0] - i * 0x1234u;
    }
    spans::sampleBilinearPortable(sampler, u.data(), v.data(), 61, b.data());
    spans::sampleBilinearAffine(sampler, u[0], 0x9E37u, v[0], 0u - 0x1234u, 61, c.data());
    EXPECT_EQ(c, b);
}

// ---- textured triangles -------------------------------------------------------------------------------

struct Target {
    int width, height;
    std::vector<std::uint32_t> pixels;
    Target(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, 0) {}
    RasterState State() {
        RasterState s;
        s.target = {reinterpret_cast<std::uint8_t*>(pixels.data()), width, height, width * 4, PixelFormat::XRGB8888};
        s.clipRight = width;
        s.clipBottom = height;
        s.red = s.green = s.blue = 255;
        s.cull = Cull::None;
        return s;
    }
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Grey texels with distinct values, the particle texture's kind of picture.
std::vector<std::uint32_t> Spot() {
    std::vector<std::uint32_t> t(64);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const int g = 4 + 30 * x + 3 * y;
            t[y * 8 + x] = Xrgb(g, g, g);
        }
    return t;
}
int SpotGrey(int x, int y) { return 4 + 30 * ((x + 8) % 8) + 3 * ((y + 8) % 8); }

void DrawQuad(TriangleRasterizer& raster, float x0, float y0, float x1, float y1) {
    const ScreenVertex tl{x0, y0, 1, 0, 0}, tr{x1, y0, 1, 1, 0}, bl{x0, y1, 1, 0, 1}, br{x1, y1, 1, 1, 1};
    raster.draw(tl, tr, br);
    raster.draw(tl, br, bl);
}

// The texture stretched over 16 by 16 pixels: pixel centres fall a quarter of a texel off texel
// centres, so each value blends two columns and two rows (3/4 and 1/4), wrapping at the borders.
TEST(RasterTexture, BilinearValuesWithWrapAndModulation) {
    const auto texels = Spot();
    const RasterTexture texture{texels.data(), 8, 8};
    Target target(16, 16);
    RasterState s = target.State();
    s.texture = &texture;
    s.magFilter = Filter::Bilinear;
    s.red = 255;
    s.green = 127;
    s.blue = 0;
    TriangleRasterizer raster(s);
    DrawQuad(raster, 0, 0, 16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Texel-space position of the pixel centre, texel centres on whole numbers.
            const double su = (x + 0.5) / 2 - 0.5, sv = (y + 0.5) / 2 - 0.5;
            const int x0 = static_cast<int>(std::floor(su)), y0 = static_cast<int>(std::floor(sv));
            const double fu = su - x0, fv = sv - y0;
            const double grey = (SpotGrey(x0, y0) * (1 - fu) + SpotGrey(x0 + 1, y0) * fu) * (1 - fv) +
                                (SpotGrey(x0, y0 + 1) * (1 - fu) + SpotGrey(x0 + 1, y0 + 1) * fu) * fv;
            const std::uint32_t p = target.at(x, y);
            // Each of the three stages rounds down.
            ASSERT_NEAR(static_cast<int>((p >> 16) & 255), grey - 1, 1.0) << x << "," << y;
            ASSERT_NEAR(static_cast<int>((p >> 8) & 255), grey / 2 - 1, 1.0) << x << "," << y;
            ASSERT_EQ(p & 255, 0u);
        }
    // Where a pixel centre meets a texel centre the texel comes out unchanged (white light).
    Target exact(8, 8);
    RasterState e = exact.State();
    e.texture = &texture;
    e.magFilter = e.minFilter = Filter::Bilinear;
    TriangleRasterizer one(e);
    DrawQuad(one, 0, 0, 8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(exact.at(x, y), texels[y * 8 + x]) << x << "," << y;
}

// Texture coordinates follow 1/w: halfway across the screen of a quad twice as far away on the
// right, u is a quarter, not a half.
TEST(RasterTexture, PerspectiveCorrectCoordinates) {
    std::vector<std::uint32_t> ramp(8);
    for (int i = 0; i < 8; ++i) ramp[i] = Xrgb(30 * i, 0, 0);
    const RasterTexture texture{ramp.data(), 8, 1};
    Target target(64, 8);
    RasterState s = target.State();
    s.texture = &texture;
    TriangleRasterizer raster(s);
    const float farW = 1.0f / 3.0f;
    const ScreenVertex tl{0, 0, 1, 0, 0}, tr{64, 0, farW, 1, 0}, bl{0, 8, 1, 0, 1}, br{64, 8, farW, 1, 1};
    raster.draw(tl, tr, br);
    raster.draw(tl, br, bl);
    // Pixel 32 has its centre at 32.5 / 64 of the width: u = (t / 3) / ((1 - t) + t / 3) = 0.256,
    // in texel 2 (an affine mapping would give texel 4).
    const double t = 32.5 / 64, u = (t / 3) / ((1 - t) + t / 3);
    EXPECT_EQ(static_cast<int>(u * 8), 2);
    EXPECT_EQ((target.at(32, 4) >> 16) & 255, 60u);
    for (int x = 1; x < 64; ++x) EXPECT_GE(target.at(x, 3), target.at(x - 1, 3)) << x;
}

// Without a texture the colour is drawn alone, dithered and added like a textured one.
TEST(RasterTexture, UntexturedDrawsTheColour) {
    std::vector<std::uint16_t> pixels(8 * 8, Rgb565(1, 1, 1));
    RasterState s;
    s.target = {reinterpret_cast<std::uint8_t*>(pixels.data()), 8, 8, 16, PixelFormat::RGB565};
    s.clipRight = s.clipBottom = 8;
    s.red = 80;
    s.green = 40;
    s.blue = 255;
    s.blend = Blend::Add;
    TriangleRasterizer raster(s);
    DrawQuad(raster, 0, 0, 8, 8);
    for (std::uint16_t p : pixels) EXPECT_EQ(p, Rgb565(11, 11, 31));
}

}  // namespace
