// A row of the program's pixels as the canvas takes them: RGBA bytes, 5-6-5 widened by bit
// replication (as the headless backend's PNG files are), XRGB reordered, alpha opaque.
#pragma once
#include <cstdint>

#include "cpu.h"
#include "kitinternal.h"
#if defined(KIT_WASM_SIMD)
#include <wasm_simd128.h>
#endif

namespace kit::web {

// Pixels [x, width) of a row, one at a time.
inline void toRgbaFrom(const std::uint8_t* row, PixelFormat format, int x, int width, std::uint8_t* out) {
    for (out += 4 * x; x < width; ++x, out += 4) {
        const std::uint32_t p =
            format == PixelFormat::RGB565
                ? rgb565ToXrgb(static_cast<std::uint16_t>(row[2 * x] | (row[2 * x + 1] << 8)))
                : std::uint32_t(row[4 * x]) | std::uint32_t(row[4 * x + 1]) << 8 | std::uint32_t(row[4 * x + 2]) << 16;
        out[0] = static_cast<std::uint8_t>(p >> 16);
        out[1] = static_cast<std::uint8_t>(p >> 8);
        out[2] = static_cast<std::uint8_t>(p);
        out[3] = 255;
    }
}

#if defined(KIT_WASM_SIMD)
// Whole vectors of a row (8 pixels of 5-6-5, 4 of XRGB); returns the first pixel left.
inline int toRgbaVectors(const std::uint8_t* row, PixelFormat format, int width, std::uint8_t* out) {
    int x = 0;
    if (format == PixelFormat::RGB565) {
        const v128_t alpha = wasm_i16x8_const_splat(static_cast<short>(0xFF00));
        for (; x + 8 <= width; x += 8, out += 32) {
            const v128_t p = wasm_v128_load(row + 2 * x);
            const v128_t r = wasm_u16x8_shr(p, 11), g = wasm_v128_and(wasm_u16x8_shr(p, 5), wasm_i16x8_const_splat(63)),
                         b = wasm_v128_and(p, wasm_i16x8_const_splat(31));
            const v128_t r8 = wasm_v128_or(wasm_i16x8_shl(r, 3), wasm_u16x8_shr(r, 2));
            const v128_t g8 = wasm_v128_or(wasm_i16x8_shl(g, 2), wasm_u16x8_shr(g, 4));
            const v128_t b8 = wasm_v128_or(wasm_i16x8_shl(b, 3), wasm_u16x8_shr(b, 2));
            // Red and green bytes, then blue and alpha, interleaved into RGBA pixels.
            const v128_t rg = wasm_v128_or(r8, wasm_i16x8_shl(g8, 8)), ba = wasm_v128_or(b8, alpha);
            wasm_v128_store(out, wasm_i16x8_shuffle(rg, ba, 0, 8, 1, 9, 2, 10, 3, 11));
            wasm_v128_store(out + 16, wasm_i16x8_shuffle(rg, ba, 4, 12, 5, 13, 6, 14, 7, 15));
        }
    } else {
        const v128_t alpha = wasm_i32x4_const_splat(static_cast<int>(0xFF000000u));
        for (; x + 4 <= width; x += 4, out += 16) {
            const v128_t p = wasm_i8x16_shuffle(wasm_v128_load(row + 4 * x), alpha, 2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8,
                                                11, 14, 13, 12, 15);
            wasm_v128_store(out, wasm_v128_or(p, alpha));
        }
    }
    return x;
}
#endif

// A whole row of width pixels into out (4 bytes a pixel).
inline void toRgba(const std::uint8_t* row, PixelFormat format, int width, std::uint8_t* out) {
    int x = 0;
#if defined(KIT_WASM_SIMD)
    x = toRgbaVectors(row, format, width, out);
#endif
    toRgbaFrom(row, format, x, width, out);
}

}  // namespace kit::web
