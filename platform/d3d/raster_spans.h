// The per-pixel stages of the rasterizer, run over short runs of pixels of one row: sampling the
// texture (with the modulation by the lit colour) and writing into the target (format, blend,
// dither). Each stage has a portable version and, where SSE2 exists, a vector one that gives the
// same values bit for bit; the portable ones stay reachable so that tests can compare the two.
#pragma once
#include <cstdint>

#include "d3d/raster.h"
#include "d3d/raster_rows.h"

namespace kit::d3d::spans {

// Pixels handled per run; spans are cut into runs of at most this many.
constexpr int kRun = 64;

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

// The writer for a target format and blend. Dithering applies to RGB565 only: the source's 8-bit
// channels become 5 or 6 bits with a 4x4 ordered (Bayer) threshold before the add; without it they
// are truncated. Additions saturate per channel.
WriteFn selectWriter(PixelFormat format, Blend blend, bool dither);
WriteFn selectWriterPortable(PixelFormat format, Blend blend, bool dither);

// ---- fused spans ----------------------------------------------------------------------------------

// A texture of at most 16 texels across, as the fused kernels read it: per texel row its blue, green
// and red bytes as three 16-byte tables, the row repeated to fill them, so that entry x & 15 is
// texel x modulo the width.
constexpr int kMaxPlaneWidth = 16;
constexpr int kMaxPlaneRows = 64;
struct Planes {
    int height = 0;
    std::uint8_t rows[kMaxPlaneRows][3][16];
};
// width: a power of two up to kMaxPlaneWidth; rows past kMaxPlaneRows are left out.
void makePlanes(const std::uint32_t* texels, int width, int height, Planes* out);

// The planes of a texture, kept per thread for the last texture asked for (null when it is too
// big). They stay valid while planesVersion() still gives the *version returned.
const Planes* cachedPlanes(const std::uint32_t* texels, int width, int height, unsigned* version);
unsigned planesVersion();

// What the fused kernels need of a triangle: the lit colour plus one, and u's step per pixel.
struct FusedTriangle {
    std::uint16_t mulR = 256, mulG = 256, mulB = 256;
    std::uint32_t du = 0;
};
void prepareFused(std::uint32_t du, std::uint16_t mulR, std::uint16_t mulG, std::uint16_t mulB, FusedTriangle* out);

// A triangle whose texture coordinates step along u only (v is the same across each row), sampled
// bilinearly between two texel rows, modulated, and written (dithered and blended as selected):
// the same pixels as the affine sampler and the selected writer give over the same spans. Pixels
// within the clip columns beside a short span may be read and written back unchanged.
struct FusedRows {
    rows::Edges* edges = nullptr;  // stepped over the rows
    int rowTop = 0, rowBottom = 0;  // inclusive
    std::uint8_t* pixels = nullptr;
    int pitch = 0;
    int clipLeft = 0, clipRight = 0;  // right exclusive
    rows::Plane s{}, t{};             // 16.16 texel coordinates over the screen
    const Planes* planes = nullptr;
    std::uint32_t maskV = 0;          // texture height - 1
    const FusedTriangle* triangle = nullptr;
};
// The widest kernels the processor has (AVX-512, else AVX2) within the limit; none without either.
FusedFns selectFused(PixelFormat format, Blend blend, bool dither);
// For tests: the widest kernels that rasterizers made from now on may use (0: none, 1: AVX2,
// 2: AVX-512, the default), and the widest this processor has.
void limitFused(int level);
int fusedLevels();

}  // namespace kit::d3d::spans
