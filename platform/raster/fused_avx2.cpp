// The fused kernels' vector operations in AVX2, 16 pixels a block. Channels are kept apart (one
// register per channel, a 16-bit lane per pixel), and the texels come from the row planes with byte
// shuffles, so no pixel is gathered from memory. The arithmetic is the portable stages' own (the
// recipe is the walk's): a + (b - a) * f / 256 rounded down equals (a * (256 - f) + b * f) >> 8,
// taken here as the high half of ((b - a) << 7) * (f << 1).
#include "cpu.h"
#include "raster/fused.h"

#if defined(KIT_X86_VECTORS)
// Everything the walk uses from outside is included before the target pragma, so that only this
// file's own code is compiled for AVX2.
#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "raster/spans.h"

KIT_TARGET_BEGIN("avx2")
#include "raster/fused_walk.h"

namespace kit::d3d::fused {
namespace {

struct Avx2 {
    using Vec = __m256i;
    static constexpr int kPixels = 16;
    static constexpr bool kMasked = false;

    [[gnu::always_inline]] static Vec table(const std::uint8_t* p) {
        return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    [[gnu::always_inline]] static Vec splat16(short v) { return _mm256_set1_epi16(v); }
    [[gnu::always_inline]] static void ramp(std::uint32_t du, Vec& ramp, Vec& step) {
        ramp = _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(static_cast<int>(du)));
        step = _mm256_set1_epi32(static_cast<int>(8u * du));
    }

    [[gnu::always_inline]] static Vec add16(Vec a, Vec b) { return _mm256_add_epi16(a, b); }
    [[gnu::always_inline]] static Vec mul16(Vec a, Vec b) { return _mm256_mullo_epi16(a, b); }
    [[gnu::always_inline]] static Vec min16(Vec a, Vec b) { return _mm256_min_epi16(a, b); }
    [[gnu::always_inline]] static Vec bitAnd(Vec a, Vec b) { return _mm256_and_si256(a, b); }
    [[gnu::always_inline]] static Vec bitOr(Vec a, Vec b) { return _mm256_or_si256(a, b); }
    template <int N>
    [[gnu::always_inline]] static Vec srl16(Vec v) { return _mm256_srli_epi16(v, N); }
    template <int N>
    [[gnu::always_inline]] static Vec sll16(Vec v) { return _mm256_slli_epi16(v, N); }
    [[gnu::always_inline]] static Vec lookup(Vec table, Vec index) { return _mm256_shuffle_epi8(table, index); }

    // The high half of ((b - a) << 7) * (2 * f).
    [[gnu::always_inline]] static Vec lerp(Vec a, Vec b, Vec f2) {
        return _mm256_add_epi16(a, _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(b, a), 7), f2));
    }

    // ulo, uhi: u of pixels 0-7 and 8-15; packing works within 128-bit halves, put back in order.
    [[gnu::always_inline]] static Vec columns(Vec ulo, Vec uhi) {
        const Vec low12 = _mm256_set1_epi32(0xFFF);
        const Vec lo = _mm256_and_si256(_mm256_srli_epi32(ulo, 8), low12);
        const Vec hi = _mm256_and_si256(_mm256_srli_epi32(uhi, 8), low12);
        return _mm256_permute4x64_epi64(_mm256_packus_epi32(lo, hi), 0xD8);
    }

    // 16 XRGB pixels (two registers) from the channels and the pixels that were there.
    template <Blend B>
    [[gnu::always_inline]] static void make8888(const Channels<Avx2>& c, Vec& first, Vec& second) {
        // Blue and green bytes beside red and a zero byte, interleaved into XRGB pixels.
        const Vec bg = _mm256_or_si256(c.b, _mm256_slli_epi16(c.g, 8));
        const Vec a = _mm256_unpacklo_epi16(bg, c.r), b = _mm256_unpackhi_epi16(bg, c.r);
        const Vec p = _mm256_permute2x128_si256(a, b, 0x20), q = _mm256_permute2x128_si256(a, b, 0x31);
        if constexpr (B == Blend::Add) {
            first = _mm256_adds_epu8(first, p);
            second = _mm256_adds_epu8(second, q);
        } else {
            first = p;
            second = q;
        }
    }

    [[gnu::always_inline]] static Vec load(const std::uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const Vec*>(p)); }
    [[gnu::always_inline]] static void store(std::uint8_t* p, Vec v) { _mm256_storeu_si256(reinterpret_cast<Vec*>(p), v); }

    [[gnu::always_inline]] static void coordinates(const Sequence<Avx2>& s, int column, Vec& lo, Vec& hi) {
        lo = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(s.u + static_cast<std::uint32_t>(column - s.x) * s.du)),
                              s.ramp);
        hi = _mm256_add_epi32(lo, s.step);
    }

    template <PixelFormat F, Blend B, bool Dither>
    [[gnu::always_inline]] static void block(std::uint8_t* d, int column, int y, const Sequence<Avx2>& a,
                                             const Sequence<Avx2>& b, int split, const RowConstants<Avx2>& k, int first,
                                             int last) {
        // Both sequences and a blend rather than a branch on where the split falls.
        Vec lo, hi, lo2, hi2;
        coordinates(a, column, lo, hi);
        coordinates(b, column, lo2, hi2);
        const Vec lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        const Vec from = _mm256_set1_epi32(std::clamp(split - column, 0, 16) - 1);
        lo = _mm256_blendv_epi8(lo, lo2, _mm256_cmpgt_epi32(lane, from));
        hi = _mm256_blendv_epi8(hi, hi2, _mm256_cmpgt_epi32(_mm256_add_epi32(lane, _mm256_set1_epi32(8)), from));
        const Channels<Avx2> c = sample<Avx2>(lo, hi, k);
        const bool whole = first == 0 && last == 16;
        if constexpr (F == PixelFormat::RGB565) {
            Vec t5 = _mm256_setzero_si256(), t6 = _mm256_setzero_si256();
            if constexpr (Dither) {
                t5 = _mm256_load_si256(reinterpret_cast<const Vec*>(kThresholds<16>.five[y & 3][column & 3]));
                t6 = _mm256_load_si256(reinterpret_cast<const Vec*>(kThresholds<16>.six[y & 3][column & 3]));
            }
            const Vec old = B == Blend::Add || !whole ? load(d) : _mm256_setzero_si256();
            Vec out = make565<Avx2, B, Dither>(c, old, t5, t6);
            if (!whole) {
                const Vec lane16 = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
                const Vec inside = _mm256_and_si256(_mm256_cmpgt_epi16(lane16, _mm256_set1_epi16(static_cast<short>(first - 1))),
                                                    _mm256_cmpgt_epi16(_mm256_set1_epi16(static_cast<short>(last)), lane16));
                out = _mm256_blendv_epi8(old, out, inside);
            }
            store(d, out);
        } else {
            const Vec oldFirst = load(d), oldSecond = load(d + 32);
            Vec first8 = oldFirst, second8 = oldSecond;
            make8888<B>(c, first8, second8);
            if (!whole) {
                const Vec from8 = _mm256_set1_epi32(first - 1), to = _mm256_set1_epi32(last);
                const Vec lane2 = _mm256_add_epi32(lane, _mm256_set1_epi32(8));
                const Vec in1 = _mm256_and_si256(_mm256_cmpgt_epi32(lane, from8), _mm256_cmpgt_epi32(to, lane));
                const Vec in2 = _mm256_and_si256(_mm256_cmpgt_epi32(lane2, from8), _mm256_cmpgt_epi32(to, lane2));
                first8 = _mm256_blendv_epi8(oldFirst, first8, in1);
                second8 = _mm256_blendv_epi8(oldSecond, second8, in2);
            }
            store(d, first8);
            store(d + 32, second8);
        }
    }
};

}  // namespace

const Kernels* avx2Kernels(PixelFormat format, Blend blend, bool dither) { return kernelsFor<Avx2>(format, blend, dither); }

}  // namespace kit::d3d::fused
KIT_TARGET_END

#else

namespace kit::d3d::fused {
const Kernels* avx2Kernels(PixelFormat, Blend, bool) { return nullptr; }
}  // namespace kit::d3d::fused

#endif
