// The per-pixel stages of the rasterizer, run over short runs of pixels of one row: sampling the
// texture (with the modulation by the lit colour) and writing into the target (format, blend,
// dither). Each stage has a portable version and, where SSE2 exists, a vector one that gives the
// same values bit for bit; the portable ones stay reachable so that tests can compare the two.
#pragma once
#include <cstdint>

#include "raster/raster.h"

namespace kit::d3d::spans {

// Texture coordinates of a pixel are 16.16 fixed point in texel units, already shifted so that
// texel centres fall on whole numbers, and taken modulo 2^32 (which is wrap addressing, as the
// sizes are powers of two).
struct Sampler {
    const std::uint32_t* texels = nullptr;
    const std::uint32_t* blocks = nullptr;  // optional, see RasterTexture
    std::uint32_t maskU = 0, maskV = 0;     // width - 1, height - 1
    int shiftU = 0;                      // log2(width)
    // The lit colour plus one (1 to 256): a channel c of the result is (texel * mul) >> 8, so
    // white keeps the texel and black gives 0.
    std::uint16_t mulR = 256, mulG = 256, mulB = 256;
};

using SampleFn = void (*)(const Sampler& sampler, const std::uint32_t* u, const std::uint32_t* v, int n,
                          std::uint32_t* out);
// The same over coordinates that step evenly: pixel i is at (u + i * du, v + i * dv).
using AffineSampleFn = void (*)(const Sampler& sampler, std::uint32_t u, std::uint32_t du, std::uint32_t v,
                                std::uint32_t dv, int n, std::uint32_t* out);

// Bilinear: the four texels around the point weighted with 8-bit fractions, first along u, then
// along v, each step rounding down.
void sampleBilinear(const Sampler& sampler, const std::uint32_t* u, const std::uint32_t* v, int n,
                    std::uint32_t* out);
void sampleBilinearAffine(const Sampler& sampler, std::uint32_t u, std::uint32_t du, std::uint32_t v,
                          std::uint32_t dv, int n, std::uint32_t* out);
void sampleBilinearPortable(const Sampler& sampler, const std::uint32_t* u, const std::uint32_t* v, int n,
                            std::uint32_t* out);
// Point: the texel whose square holds the point.
void samplePoint(const Sampler& sampler, const std::uint32_t* u, const std::uint32_t* v, int n,
                 std::uint32_t* out);
void samplePointAffine(const Sampler& sampler, std::uint32_t u, std::uint32_t du, std::uint32_t v,
                       std::uint32_t dv, int n, std::uint32_t* out);

// The 4x4 ordered (Bayer) dither pattern: thresholds 0 to 15 by row and column, each & 3.
constexpr std::uint8_t kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// The writer for a target format and blend. Dithering applies to RGB565 only: the source's 8-bit
// channels become 5 or 6 bits with a 4x4 ordered (Bayer) threshold before the add; without it they
// are truncated. Additions saturate per channel.
WriteFn selectWriter(PixelFormat format, Blend blend, bool dither);
WriteFn selectWriterPortable(PixelFormat format, Blend blend, bool dither);

}  // namespace kit::d3d::spans
