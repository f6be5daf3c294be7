// The fused kernels' vector operations in AVX-512 (BW): the walk's recipe over 32 pixels a block,
// with masked loads and stores for the pixels a span does not fill, so that nothing outside it is
// touched. A row of a particle's square is one block.
#include "cpu.h"
#include "raster/fused.h"

#if defined(KIT_X86_VECTORS)
// GCC 12's AVX-512 intrinsics start from an "undefined" register that it then reports as maybe
// uninitialised (a known false alarm), so that warning is off for them.
#pragma GCC diagnostic push
#if !defined(__clang__)  // clang has no such warning
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#pragma GCC diagnostic pop

// Everything the walk uses from outside is included before the target pragma, so that only this
// file's own code is compiled for AVX-512.
#include <algorithm>
#include <cstring>

#include "raster/spans.h"

KIT_TARGET_BEGIN("avx512f,avx512bw")
#include "raster/fused_walk.h"

namespace kit::d3d::fused {
namespace {

struct Avx512 {
    using Vec = __m512i;
    static constexpr int kPixels = 32;
    static constexpr bool kMasked = true;

    [[gnu::always_inline]] static Vec table(const std::uint8_t* p) {
        return _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    [[gnu::always_inline]] static Vec splat16(short v) { return _mm512_set1_epi16(v); }
    [[gnu::always_inline]] static void ramp(std::uint32_t du, Vec& ramp, Vec& step) {
        const Vec lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        ramp = _mm512_mullo_epi32(lanes, _mm512_set1_epi32(static_cast<int>(du)));
        step = _mm512_set1_epi32(static_cast<int>(16u * du));
    }

    [[gnu::always_inline]] static Vec add16(Vec a, Vec b) { return _mm512_add_epi16(a, b); }
    [[gnu::always_inline]] static Vec mul16(Vec a, Vec b) { return _mm512_mullo_epi16(a, b); }
    [[gnu::always_inline]] static Vec min16(Vec a, Vec b) { return _mm512_min_epi16(a, b); }
    [[gnu::always_inline]] static Vec bitAnd(Vec a, Vec b) { return _mm512_and_si512(a, b); }
    [[gnu::always_inline]] static Vec bitOr(Vec a, Vec b) { return _mm512_or_si512(a, b); }
    template <int N>
    [[gnu::always_inline]] static Vec srl16(Vec v) { return _mm512_srli_epi16(v, N); }
    template <int N>
    [[gnu::always_inline]] static Vec sll16(Vec v) { return _mm512_slli_epi16(v, N); }
    [[gnu::always_inline]] static Vec lookup(Vec table, Vec index) { return _mm512_shuffle_epi8(table, index); }

    [[gnu::always_inline]] static Vec lerp(Vec a, Vec b, Vec f2) {
        return _mm512_add_epi16(a, _mm512_mulhi_epi16(_mm512_slli_epi16(_mm512_sub_epi16(b, a), 7), f2));
    }

    // lo, hi: u of pixels 0-15 and 16-31.
    [[gnu::always_inline]] static Vec columns(Vec lo, Vec hi) {
        const Vec low12 = _mm512_set1_epi32(0xFFF);
        const __m256i a = _mm512_cvtepi32_epi16(_mm512_and_si512(_mm512_srli_epi32(lo, 8), low12));
        const __m256i b = _mm512_cvtepi32_epi16(_mm512_and_si512(_mm512_srli_epi32(hi, 8), low12));
        return _mm512_inserti64x4(_mm512_castsi256_si512(a), b, 1);
    }

    [[gnu::always_inline]] static void coordinates(const Sequence<Avx512>& s, int column, Vec& lo, Vec& hi) {
        lo = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(s.u + static_cast<std::uint32_t>(column - s.x) * s.du)),
                              s.ramp);
        hi = _mm512_add_epi32(lo, s.step);
    }

    template <PixelFormat F, Blend B, bool Dither>
    [[gnu::always_inline]] static void block(std::uint8_t* d, int column, int y, const Sequence<Avx512>& a,
                                             const Sequence<Avx512>& b, int split, const RowConstants<Avx512>& k, int first,
                                             int last) {
        const __mmask32 active = static_cast<__mmask32>((std::uint64_t{1} << last) - (std::uint64_t{1} << first));
        // Both sequences and a blend rather than a branch on where the split falls.
        Vec lo, hi, lo2, hi2;
        coordinates(a, column, lo, hi);
        coordinates(b, column, lo2, hi2);
        const std::uint64_t fromB = ~std::uint64_t(0) << std::clamp(split - column, 0, 32);
        lo = _mm512_mask_blend_epi32(static_cast<__mmask16>(fromB), lo, lo2);
        hi = _mm512_mask_blend_epi32(static_cast<__mmask16>(fromB >> 16), hi, hi2);
        const Channels<Avx512> c = sample<Avx512>(lo, hi, k);
        if constexpr (F == PixelFormat::RGB565) {
            Vec t5 = _mm512_setzero_si512(), t6 = _mm512_setzero_si512();
            if constexpr (Dither) {
                t5 = _mm512_load_si512(kThresholds<32>.five[y & 3][column & 3]);
                t6 = _mm512_load_si512(kThresholds<32>.six[y & 3][column & 3]);
            }
            Vec old = _mm512_setzero_si512();
            if constexpr (B == Blend::Add) old = _mm512_maskz_loadu_epi16(active, d);
            _mm512_mask_storeu_epi16(d, active, make565<Avx512, B, Dither>(c, old, t5, t6));
        } else {
            // Blue and green bytes beside red and a zero byte, interleaved into XRGB pixels; the
            // 128-bit halves that unpacking leaves apart are put back in order.
            const Vec bg = _mm512_or_si512(c.b, _mm512_slli_epi16(c.g, 8));
            const Vec p = _mm512_unpacklo_epi16(bg, c.r), q = _mm512_unpackhi_epi16(bg, c.r);
            const Vec one = _mm512_permutex2var_epi64(p, _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11), q);
            const Vec two = _mm512_permutex2var_epi64(p, _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15), q);
            const __mmask16 low = static_cast<__mmask16>(active), high = static_cast<__mmask16>(active >> 16);
            if constexpr (B == Blend::Add) {
                _mm512_mask_storeu_epi32(d, low, _mm512_adds_epu8(_mm512_maskz_loadu_epi32(low, d), one));
                if (high) _mm512_mask_storeu_epi32(d + 64, high, _mm512_adds_epu8(_mm512_maskz_loadu_epi32(high, d + 64), two));
            } else {
                _mm512_mask_storeu_epi32(d, low, one);
                if (high) _mm512_mask_storeu_epi32(d + 64, high, two);
            }
        }
    }
};

}  // namespace

const Kernels* avx512Kernels(PixelFormat format, Blend blend, bool dither) {
    return kernelsFor<Avx512>(format, blend, dither);
}

}  // namespace kit::d3d::fused
KIT_TARGET_END

#else

namespace kit::d3d::fused {
const Kernels* avx512Kernels(PixelFormat, Blend, bool) { return nullptr; }
}  // namespace kit::d3d::fused

#endif
