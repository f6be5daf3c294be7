// The fused stage's texture planes and the choice of its kernels.
#include "raster/fused.h"

#include "cpu.h"

namespace kit::d3d::fused {

std::vector<PlaneRow> makePlanes(const std::uint32_t* texels, int width, int height) {
    if (width > kMaxPlaneWidth) return {};
    std::vector<PlaneRow> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int k = 0; k < 16; ++k) {
            // The mask equals a modulo only for power-of-two widths: at width 4, k = 5 reads texel
            // 1, and the row repeats four times.
            const std::uint32_t t = texels[y * width + (k & (width - 1))];
            // Shifts of 0, 8 and 16 take blue, green and red; the top byte is dropped.
            for (int c = 0; c < 3; ++c) rows[static_cast<std::size_t>(y)].channel[c][k] = static_cast<std::uint8_t>(t >> (8 * c));
        }
    return rows;
}

// Null can also come from an allowed set whose kernels the build lacks; no narrower set is tried
// then.
const Kernels* select(PixelFormat format, Blend blend, bool dither) {
    switch (cpu::allowed()) {
        case cpu::Vectors::Avx512: return avx512Kernels(format, blend, dither);
        case cpu::Vectors::Avx2: return avx2Kernels(format, blend, dither);
        case cpu::Vectors::Simd128: return simd128Kernels(format, blend, dither);
        default: return nullptr;
    }
}

}  // namespace kit::d3d::fused
