// The fused stage: for triangles whose texture coordinates step along u only (v the same across each
// row), on textures of at most 16 texels across, sampling (bilinear), modulation, dithering and the
// blend in one pass over 8, 16 or 32 pixels at a time, a strip's two triangles walked together. It
// gives the pixels of the separate sampler and writer (raster/spans.h) over the same spans.
#pragma once
#include <cstdint>
#include <vector>

#include "raster/raster.h"
#include "raster/rows.h"

namespace kit::d3d::fused {

// A texel row as the kernels read it: its blue, green and red bytes as three 16-byte tables, the row
// repeated to fill them, so that entry x & 15 is texel x modulo the width.
constexpr int kMaxPlaneWidth = 16;
struct PlaneRow {
    std::uint8_t channel[3][16];
};
// One PlaneRow per texel row; none when the texture is wider than kMaxPlaneWidth.
std::vector<PlaneRow> makePlanes(const std::uint32_t* texels, int width, int height);

// What the kernels need of a triangle: the lit colour plus one (1 to 256), and u's step per pixel.
struct Triangle {
    std::uint16_t mulR = 256, mulG = 256, mulB = 256;
    std::uint32_t du = 0;
};

// A triangle's rows as the kernels walk them. Pixels within the clip columns beside a short span may
// be read and written back unchanged.
struct Rows {
    rows::Edges* edges = nullptr;   // stepped over the rows
    int rowTop = 0, rowBottom = 0;  // inclusive
    std::uint8_t* pixels = nullptr;
    int pitch = 0;
    int clipLeft = 0, clipRight = 0;  // right exclusive
    rows::Plane s{}, t{};             // 16.16 texel coordinates over the screen
    const PlaneRow* planes = nullptr;
    std::uint32_t maskV = 0;  // texture height - 1
    const Triangle* triangle = nullptr;
};

// The kernels for one triangle, and for two that share an edge (drawn as one where their spans meet).
struct Kernels {
    void (*one)(Rows& rows);
    void (*pair)(Rows& first, Rows& second);
};

// The widest kernels allowed (cpu::allowed(): AVX-512, else AVX2, or WebAssembly's SIMD); null
// below those.
const Kernels* select(PixelFormat format, Blend blend, bool dither);

// The kernels of one instruction set; null where the build has no such code.
const Kernels* simd128Kernels(PixelFormat format, Blend blend, bool dither);
const Kernels* avx2Kernels(PixelFormat format, Blend blend, bool dither);
const Kernels* avx512Kernels(PixelFormat format, Blend blend, bool dither);

}  // namespace kit::d3d::fused
