// The fused kernels' vector operations in WebAssembly SIMD, 8 pixels a block, under the walk's
// per-pixel recipe as the AVX2 and AVX-512 ones are. WebAssembly has no 16-bit multiply-high, so
// a + (b - a) * f / 256 rounded down is taken as the portable stages write it,
// (a * (256 - f) + b * f) >> 8, whose sum never passes 65280 and so fits an unsigned 16-bit lane.
// Texels come from the row planes with byte swizzles.
#include "cpu.h"
#include "raster/fused.h"

#if defined(KIT_WASM_SIMD)
#include <wasm_simd128.h>

#include "raster/fused_walk.h"

namespace kit::d3d::fused {
namespace {

struct Simd128 {
    using Vec = v128_t;
    static constexpr int kPixels = 8;
    static constexpr bool kMasked = false;

    [[gnu::always_inline]] static Vec table(const std::uint8_t* p) { return wasm_v128_load(p); }
    [[gnu::always_inline]] static Vec splat16(short v) { return wasm_i16x8_splat(v); }
    [[gnu::always_inline]] static void ramp(std::uint32_t du, Vec& ramp, Vec& step) {
        ramp = wasm_i32x4_mul(wasm_i32x4_const(0, 1, 2, 3), wasm_i32x4_splat(static_cast<int>(du)));
        step = wasm_i32x4_splat(static_cast<int>(4u * du));
    }

    [[gnu::always_inline]] static Vec add16(Vec a, Vec b) { return wasm_i16x8_add(a, b); }
    [[gnu::always_inline]] static Vec mul16(Vec a, Vec b) { return wasm_i16x8_mul(a, b); }
    [[gnu::always_inline]] static Vec min16(Vec a, Vec b) { return wasm_u16x8_min(a, b); }
    [[gnu::always_inline]] static Vec bitAnd(Vec a, Vec b) { return wasm_v128_and(a, b); }
    [[gnu::always_inline]] static Vec bitOr(Vec a, Vec b) { return wasm_v128_or(a, b); }
    template <int N>
    [[gnu::always_inline]] static Vec srl16(Vec v) { return wasm_u16x8_shr(v, N); }
    template <int N>
    [[gnu::always_inline]] static Vec sll16(Vec v) { return wasm_i16x8_shl(v, N); }
    // Swizzling gives zero for an index past 15, as a set top bit is.
    [[gnu::always_inline]] static Vec lookup(Vec table, Vec index) { return wasm_i8x16_swizzle(table, index); }

    [[gnu::always_inline]] static Vec lerp(Vec a, Vec b, Vec f2) {
        const Vec f = wasm_u16x8_shr(f2, 1), rest = wasm_i16x8_sub(wasm_i16x8_const_splat(256), f);
        return wasm_u16x8_shr(wasm_i16x8_add(wasm_i16x8_mul(a, rest), wasm_i16x8_mul(b, f)), 8);
    }

    // ulo, uhi: u of pixels 0-3 and 4-7.
    [[gnu::always_inline]] static Vec columns(Vec ulo, Vec uhi) {
        const Vec low12 = wasm_i32x4_const_splat(0xFFF);
        const Vec lo = wasm_v128_and(wasm_u32x4_shr(ulo, 8), low12);
        const Vec hi = wasm_v128_and(wasm_u32x4_shr(uhi, 8), low12);
        return wasm_u16x8_narrow_i32x4(lo, hi);
    }

    // 8 XRGB pixels (two vectors) from the channels and the pixels that were there.
    template <Blend B>
    [[gnu::always_inline]] static void make8888(const Channels<Simd128>& c, Vec& first, Vec& second) {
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
        const Channels<Simd128> c = sample<Simd128>(lo, hi, k);
        const bool whole = first == 0 && last == 8;
        if constexpr (F == PixelFormat::RGB565) {
            Vec t5 = wasm_i16x8_const_splat(0), t6 = t5;
            if constexpr (Dither) {
                t5 = wasm_v128_load(kThresholds<8>.five[y & 3][column & 3]);
                t6 = wasm_v128_load(kThresholds<8>.six[y & 3][column & 3]);
            }
            const Vec old = B == Blend::Add || !whole ? wasm_v128_load(d) : wasm_i16x8_const_splat(0);
            Vec out = make565<Simd128, B, Dither>(c, old, t5, t6);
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
