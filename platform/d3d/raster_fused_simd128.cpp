// The fused kernels' vector operations in WebAssembly SIMD, 8 pixels a block: the AVX2 file's
// arithmetic over 128-bit vectors. WebAssembly has no 16-bit multiply-high, so a + (b - a) * f / 256
// rounded down is taken as the portable stages write it, (a * (256 - f) + b * f) >> 8, whose sum
// never passes 65280 and so fits an unsigned 16-bit lane. Texels come from the row planes with byte
// swizzles, which give zero for an index past 15, as the shuffle controls' high bytes want.
#include "cpu.h"
#include "d3d/raster_fused.h"

#if defined(KIT_WASM_SIMD)
#include <wasm_simd128.h>

#include "d3d/raster_fused_walk.h"

namespace kit::d3d::fused {
namespace {

struct Simd128 {
    using Vec = v128_t;
    static constexpr int kPixels = 8;
    static constexpr bool kMasked = false;

    struct Channels {
        Vec b, g, r;  // 0 to 255 in 16-bit lanes, pixel i in lane i
    };

    [[gnu::always_inline]] static Vec table(const std::uint8_t* p) { return wasm_v128_load(p); }
    [[gnu::always_inline]] static Vec splat16(short v) { return wasm_i16x8_splat(v); }
    [[gnu::always_inline]] static void ramp(std::uint32_t du, Vec& ramp, Vec& step) {
        ramp = wasm_i32x4_mul(wasm_i32x4_const(0, 1, 2, 3), wasm_i32x4_splat(static_cast<int>(du)));
        step = wasm_i32x4_splat(static_cast<int>(4u * du));
    }

    // a + floor((b - a) * f / 256) per lane; f2 holds 2 * f.
    [[gnu::always_inline]] static Vec lerp(Vec a, Vec b, Vec f2) {
        const Vec f = wasm_u16x8_shr(f2, 1), rest = wasm_i16x8_sub(wasm_i16x8_const_splat(256), f);
        return wasm_u16x8_shr(wasm_i16x8_add(wasm_i16x8_mul(a, rest), wasm_i16x8_mul(b, f)), 8);
    }

    // One channel: u first, then v, then the lit colour, as the portable sampler does.
    [[gnu::always_inline]] static Vec channel(Vec top, Vec bottom, Vec left, Vec right, Vec fu2, Vec fv2, Vec mul) {
        const Vec upper = lerp(wasm_i8x16_swizzle(top, left), wasm_i8x16_swizzle(top, right), fu2);
        const Vec lower = lerp(wasm_i8x16_swizzle(bottom, left), wasm_i8x16_swizzle(bottom, right), fu2);
        return wasm_u16x8_shr(wasm_i16x8_mul(lerp(upper, lower, fv2), mul), 8);
    }

    // ulo, uhi: u of pixels 0-3 and 4-7 (32-bit lanes).
    [[gnu::always_inline]] static Channels sample(Vec ulo, Vec uhi, const RowConstants<Simd128>& k) {
        // (u >> 8) & 0xFFF: 4 bits of texel column (the planes repeat every 16) and 8 bits of fraction.
        const Vec low12 = wasm_i32x4_const_splat(0xFFF);
        const Vec lo = wasm_v128_and(wasm_u32x4_shr(ulo, 8), low12);
        const Vec hi = wasm_v128_and(wasm_u32x4_shr(uhi, 8), low12);
        const Vec w = wasm_u16x8_narrow_i32x4(lo, hi);
        const Vec fu2 = wasm_i16x8_shl(wasm_v128_and(w, wasm_i16x8_const_splat(0xFF)), 1);
        const Vec x0 = wasm_u16x8_shr(w, 8);
        // Swizzle indices: the texel's byte in the low half of each lane, zero in the high one.
        const Vec high = wasm_i16x8_const_splat(static_cast<short>(0x8000));
        const Vec left = wasm_v128_or(x0, high);
        const Vec right = wasm_v128_or(
            wasm_v128_and(wasm_i16x8_add(x0, wasm_i16x8_const_splat(1)), wasm_i16x8_const_splat(15)), high);
        return {channel(k.tables[0], k.tables[3], left, right, fu2, k.fv2, k.mul[0]),
                channel(k.tables[1], k.tables[4], left, right, fu2, k.fv2, k.mul[1]),
                channel(k.tables[2], k.tables[5], left, right, fu2, k.fv2, k.mul[2])};
    }

    // 8 pixels in 5-6-5 from the channels and the pixels that were there.
    template <Blend B, bool Dither>
    [[gnu::always_inline]] static Vec make565(const Channels& c, Vec old, Vec t5, Vec t6) {
        const Vec max5 = wasm_i16x8_const_splat(31), max6 = wasm_i16x8_const_splat(63);
        Vec r = c.r, g = c.g, b = c.b;
        if constexpr (Dither) {
            r = wasm_i16x8_add(r, t5);
            g = wasm_i16x8_add(g, t6);
            b = wasm_i16x8_add(b, t5);
        }
        r = wasm_u16x8_shr(r, 3);
        g = wasm_u16x8_shr(g, 2);
        b = wasm_u16x8_shr(b, 3);
        if constexpr (B == Blend::Add) {
            // min(31, min(31, s) + d) is min(31, s + d) for d >= 0: one clamp does for both.
            r = wasm_i16x8_add(r, wasm_u16x8_shr(old, 11));
            g = wasm_i16x8_add(g, wasm_v128_and(wasm_u16x8_shr(old, 5), max6));
            b = wasm_i16x8_add(b, wasm_v128_and(old, max5));
        }
        r = wasm_u16x8_min(r, max5);
        g = wasm_u16x8_min(g, max6);
        b = wasm_u16x8_min(b, max5);
        return wasm_v128_or(wasm_v128_or(wasm_i16x8_shl(r, 11), wasm_i16x8_shl(g, 5)), b);
    }

    // 8 XRGB pixels (two vectors) from the channels and the pixels that were there.
    template <Blend B>
    [[gnu::always_inline]] static void make8888(const Channels& c, Vec& first, Vec& second) {
        // Blue and green bytes beside red and a zero byte, interleaved into XRGB pixels.
        const Vec bg = wasm_v128_or(c.b, wasm_i16x8_shl(c.g, 8));
        const Vec p = wasm_i16x8_shuffle(bg, c.r, 0, 8, 1, 9, 2, 10, 3, 11);
        const Vec q = wasm_i16x8_shuffle(bg, c.r, 4, 12, 5, 13, 6, 14, 7, 15);
        if constexpr (B == Blend::Add) {
            first = wasm_u8x16_add_sat(first, p);
            second = wasm_u8x16_add_sat(second, q);
        } else {
            first = p;
            second = q;
        }
    }

    [[gnu::always_inline]] static void coordinates(const Sequence<Simd128>& s, int column, Vec& lo, Vec& hi) {
        lo = wasm_i32x4_add(wasm_i32x4_splat(static_cast<int>(s.u + static_cast<std::uint32_t>(column - s.x) * s.du)),
                            s.ramp);
        hi = wasm_i32x4_add(lo, s.step);
    }

    // The lanes i of n-bit lanes with first <= i + offset < last.
    [[gnu::always_inline]] static Vec inside16(int first, int last) {
        const Vec lane = wasm_i16x8_const(0, 1, 2, 3, 4, 5, 6, 7);
        return wasm_v128_and(wasm_i16x8_gt(lane, wasm_i16x8_splat(static_cast<short>(first - 1))),
                             wasm_i16x8_gt(wasm_i16x8_splat(static_cast<short>(last)), lane));
    }
    [[gnu::always_inline]] static Vec inside32(int first, int last, int offset) {
        const Vec lane = wasm_i32x4_add(wasm_i32x4_const(0, 1, 2, 3), wasm_i32x4_splat(offset));
        return wasm_v128_and(wasm_i32x4_gt(lane, wasm_i32x4_splat(first - 1)), wasm_i32x4_gt(wasm_i32x4_splat(last), lane));
    }

    template <PixelFormat F, Blend B, bool Dither>
    [[gnu::always_inline]] static void block(std::uint8_t* d, int column, int y, const Sequence<Simd128>& a,
                                             const Sequence<Simd128>& b, int split, const RowConstants<Simd128>& k,
                                             int first, int last) {
        // Both sequences and a select rather than a branch on where the split falls.
        Vec lo, hi, lo2, hi2;
        coordinates(a, column, lo, hi);
        coordinates(b, column, lo2, hi2);
        const int from = std::clamp(split - column, 0, 8);
        lo = wasm_v128_bitselect(lo2, lo, inside32(from, 8, 0));
        hi = wasm_v128_bitselect(hi2, hi, inside32(from, 8, 4));
        const Channels c = sample(lo, hi, k);
        const bool whole = first == 0 && last == 8;
        if constexpr (F == PixelFormat::RGB565) {
            Vec t5 = wasm_i16x8_const_splat(0), t6 = t5;
            if constexpr (Dither) {
                t5 = wasm_v128_load(kThresholds<8>.five[y & 3][column & 3]);
                t6 = wasm_v128_load(kThresholds<8>.six[y & 3][column & 3]);
            }
            const Vec old = B == Blend::Add || !whole ? wasm_v128_load(d) : wasm_i16x8_const_splat(0);
            Vec out = make565<B, Dither>(c, old, t5, t6);
            if (!whole) out = wasm_v128_bitselect(out, old, inside16(first, last));
            wasm_v128_store(d, out);
        } else {
            const Vec oldFirst = wasm_v128_load(d), oldSecond = wasm_v128_load(d + 16);
            Vec first8 = oldFirst, second8 = oldSecond;
            make8888<B>(c, first8, second8);
            if (!whole) {
                first8 = wasm_v128_bitselect(first8, oldFirst, inside32(first, last, 0));
                second8 = wasm_v128_bitselect(second8, oldSecond, inside32(first, last, 4));
            }
            wasm_v128_store(d, first8);
            wasm_v128_store(d + 16, second8);
        }
    }
};

}  // namespace

const Kernels* simd128Kernels(PixelFormat format, Blend blend, bool dither) {
    return kernelsFor<Simd128>(format, blend, dither);
}

}  // namespace kit::d3d::fused

#else

namespace kit::d3d::fused {
const Kernels* simd128Kernels(PixelFormat, Blend, bool) { return nullptr; }
}  // namespace kit::d3d::fused

#endif
