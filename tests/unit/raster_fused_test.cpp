// The fused span kernels (bilinear sampling, modulation, dither and blend in one pass, a strip's two
// triangles at a time) give exactly the pixels of the separate sampler and writer drawing one
// triangle after the other, over random quads and folded strips, textures, colours, targets and
// blends.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "cpu.h"
#include "raster/raster.h"
#include "raster/fused.h"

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
using kit::cpu::Vectors;

constexpr int kWidth = 97, kHeight = 61;

struct Target {
    PixelFormat format;
    std::vector<std::uint8_t> bytes;
    int pitch() const { return (format == PixelFormat::RGB565 ? 2 : 4) * kWidth + 6; }  // rows with a gap
    PixelBuffer view() { return {bytes.data(), kWidth, kHeight, pitch(), format}; }
};

struct Texture {
    int width, height;
    std::vector<std::uint32_t> texels;
    std::vector<kit::d3d::fused::PlaneRow> planes;
    RasterTexture raster() const { return {texels.data(), width, height, nullptr, planes.data()}; }
};

Texture randomTexture(std::mt19937& rng) {
    std::uniform_int_distribution<int> logs(0, 4), heights(0, 6);
    std::uniform_int_distribution<std::uint32_t> colour(0, 0xFFFFFF);
    Texture t{1 << logs(rng), 1 << heights(rng), {}, {}};
    t.texels.resize(std::size_t(t.width) * t.height);
    for (std::uint32_t& texel : t.texels) texel = colour(rng);
    t.planes = kit::d3d::fused::makePlanes(t.texels.data(), t.width, t.height);
    return t;
}

// A camera-facing square as the device draws one: a strip of two triangles, u across, v down.
struct Quad {
    ScreenVertex v[4];
};

Quad randomQuad(std::mt19937& rng) {
    std::uniform_real_distribution<float> position(-20.0f, kWidth + 20.0f), size(0.3f, 70.0f), uv(-2.5f, 2.5f);
    const float x = position(rng), y = position(rng) * kHeight / kWidth, w = size(rng), h = size(rng);
    const float u0 = uv(rng), u1 = uv(rng), v0 = uv(rng), v1 = uv(rng);
    return {{{x, y + h, 1.0f, u0, v1}, {x, y, 1.0f, u0, v0}, {x + w, y + h, 1.0f, u1, v1}, {x + w, y, 1.0f, u1, v0}}};
}

// A strip's two triangles, as a pair (where the fused kernels may join their spans) or one by one.
void drawQuad(TriangleRasterizer& raster, const Quad& q, bool pair) {
    if (pair) {
        raster.drawPair(q.v[0], q.v[1], q.v[2], q.v[3]);
    } else {
        raster.draw(q.v[0], q.v[1], q.v[2]);
        raster.draw(q.v[2], q.v[1], q.v[3]);
    }
}

// A strip of four whose last corner goes anywhere: folded over the first triangle, or beside it.
Quad randomStrip(std::mt19937& rng) {
    Quad q = randomQuad(rng);
    std::uniform_real_distribution<float> offset(-30.0f, 30.0f);
    q.v[3].x += offset(rng);
    q.v[3].y += offset(rng);
    return q;
}

RasterState stateFor(Target& target, const RasterTexture* texture, Blend blend, bool dither, std::mt19937& rng) {
    std::uniform_int_distribution<int> byte(0, 255);
    RasterState s;
    s.target = target.view();
    s.clipLeft = 3;
    s.clipTop = 2;
    s.clipRight = kWidth - 4;
    s.clipBottom = kHeight - 1;
    s.texture = texture;
    s.magFilter = s.minFilter = Filter::Bilinear;
    s.red = static_cast<std::uint8_t>(byte(rng));
    s.green = static_cast<std::uint8_t>(byte(rng));
    s.blue = static_cast<std::uint8_t>(byte(rng));
    s.blend = blend;
    s.dither = dither;
    s.cull = Cull::None;
    return s;
}

// Every kernel width the processor has (WebAssembly's SIMD, AVX2, AVX-512) against the separate stages.
class RasterFused : public ::testing::TestWithParam<Vectors> {
protected:
    void SetUp() override {
        kit::cpu::limitVectors(GetParam());
        const bool has = kit::cpu::allowed() == GetParam() &&
                         kit::d3d::fused::select(PixelFormat::RGB565, Blend::Add, true) != nullptr;
        if (!has) GTEST_SKIP() << "this processor or build has no such kernels";
    }
    void TearDown() override { kit::cpu::limitVectors(Vectors::Avx512); }
    void use(bool fused) { kit::cpu::limitVectors(fused ? GetParam() : Vectors::Sse2); }
};

TEST_P(RasterFused, QuadsMatchTheSeparateStages) {
    std::mt19937 rng(20240613);
    std::uniform_int_distribution<int> byte(0, 255);
    struct Case {
        PixelFormat format;
        Blend blend;
        bool dither;
    };
    const Case cases[] = {
        {PixelFormat::RGB565, Blend::Add, true},      {PixelFormat::RGB565, Blend::Add, false},
        {PixelFormat::RGB565, Blend::Replace, true},  {PixelFormat::RGB565, Blend::Replace, false},
        {PixelFormat::XRGB8888, Blend::Add, false},   {PixelFormat::XRGB8888, Blend::Replace, false},
    };
    for (const Case& c : cases) {
        for (int round = 0; round < 40; ++round) {
            const Texture texture = randomTexture(rng);
            const RasterTexture raster = texture.raster();
            const int bytes = (c.format == PixelFormat::RGB565 ? 2 : 4) * kWidth + 6;
            Target fused{c.format, std::vector<std::uint8_t>(std::size_t(bytes) * kHeight)};
            for (std::uint8_t& b : fused.bytes) b = static_cast<std::uint8_t>(byte(rng));
            Target separate = fused;
            const std::uint32_t seed = rng();
            for (Target* target : {&fused, &separate}) {
                use(target == &fused);
                std::mt19937 same(seed);
                RasterState state = stateFor(*target, &raster, c.blend, c.dither, same);
                TriangleRasterizer draw(state);
                for (int i = 0; i < 6; ++i) drawQuad(draw, i % 3 == 2 ? randomStrip(same) : randomQuad(same), target == &fused);
            }
            ASSERT_EQ(fused.bytes, separate.bytes)
                << "round " << round << ", texture " << texture.width << "x" << texture.height
                << (c.format == PixelFormat::RGB565 ? ", 565" : ", 8888") << (c.blend == Blend::Add ? " add" : " replace")
                << (c.dither ? " dither" : "");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, RasterFused, ::testing::Values(Vectors::Simd128, Vectors::Avx2, Vectors::Avx512),
                         [](const auto& info) {
                             return info.param == Vectors::Simd128 ? "Simd128" : info.param == Vectors::Avx2 ? "Avx2" : "Avx512";
                         });

}  // namespace
