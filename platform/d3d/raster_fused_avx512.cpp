// The fused kernels in AVX-512 (BW): the AVX2 kernels' arithmetic over 32 pixels at a time, with
// masked loads and stores for the pixels a span does not fill, so that nothing outside it is
// touched. A row of a particle's square is one block.
#include "vectors.h"
#include <algorithm>
#include <cstring>

#include "d3d/raster_fused.h"

#if defined(KIT_X86_VECTORS)
// GCC 12's AVX-512 intrinsics start from an "undefined" register that it then reports as maybe
// uninitialised (a known false alarm), so that warning is off for them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

namespace kit::d3d::spans::fused {
namespace {

#define KIT_AVX512 __attribute__((target("avx512f,avx512bw"), always_inline)) inline

// The Bayer thresholds of 32 pixels of row y & 3 from a column with x & 3 == phase, shifted for
// 5-bit (red, blue) and 6-bit (green) channels.
struct Thresholds {
    alignas(64) std::uint16_t five[4][4][32];
    alignas(64) std::uint16_t six[4][4][32];
    constexpr Thresholds() : five{}, six{} {
        for (int y = 0; y < 4; ++y)
            for (int phase = 0; phase < 4; ++phase)
                for (int k = 0; k < 32; ++k) {
                    five[y][phase][k] = kBayer[y][(phase + k) & 3] >> 1;
                    six[y][phase][k] = kBayer[y][(phase + k) & 3] >> 2;
                }
    }
};
constexpr Thresholds kThresholds;

struct Channels {
    __m512i b, g, r;  // 0 to 255 in 16-bit lanes, pixel i in lane i
};

struct RowConstants {
    __m512i tables[6];  // blue, green, red of the upper texel row, then of the lower one
    __m512i fv2;
    __m512i mul[3];
};

// u along a row of one triangle: u at column x, stepping du per pixel.
struct Sequence {
    std::uint32_t u, du;
    int x;
    __m512i ramp, sixteen;  // du times 0 to 15, du times 16
};

KIT_AVX512 __m512i lerp(__m512i a, __m512i b, __m512i f2) {
    return _mm512_add_epi16(a, _mm512_mulhi_epi16(_mm512_slli_epi16(_mm512_sub_epi16(b, a), 7), f2));
}

KIT_AVX512 __m512i channel(__m512i top, __m512i bottom, __m512i left, __m512i right, __m512i fu2, __m512i fv2,
                           __m512i mul) {
    const __m512i upper = lerp(_mm512_shuffle_epi8(top, left), _mm512_shuffle_epi8(top, right), fu2);
    const __m512i lower = lerp(_mm512_shuffle_epi8(bottom, left), _mm512_shuffle_epi8(bottom, right), fu2);
    return _mm512_srli_epi16(_mm512_mullo_epi16(lerp(upper, lower, fv2), mul), 8);
}

KIT_AVX512 __m512i table(const std::uint8_t* p) {
    return _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// lo, hi: u of pixels 0-15 and 16-31 (32-bit lanes).
KIT_AVX512 Channels sample32(__m512i lo, __m512i hi, const RowConstants& k) {
    const __m512i low12 = _mm512_set1_epi32(0xFFF);
    const __m256i a = _mm512_cvtepi32_epi16(_mm512_and_si512(_mm512_srli_epi32(lo, 8), low12));
    const __m256i b = _mm512_cvtepi32_epi16(_mm512_and_si512(_mm512_srli_epi32(hi, 8), low12));
    const __m512i w = _mm512_inserti64x4(_mm512_castsi256_si512(a), b, 1);
    const __m512i fu2 = _mm512_slli_epi16(_mm512_and_si512(w, _mm512_set1_epi16(0xFF)), 1);
    const __m512i x0 = _mm512_srli_epi16(w, 8);
    const __m512i high = _mm512_set1_epi16(static_cast<short>(0x8000));
    const __m512i left = _mm512_or_si512(x0, high);
    const __m512i right =
        _mm512_or_si512(_mm512_and_si512(_mm512_add_epi16(x0, _mm512_set1_epi16(1)), _mm512_set1_epi16(15)), high);
    return {channel(k.tables[0], k.tables[3], left, right, fu2, k.fv2, k.mul[0]),
            channel(k.tables[1], k.tables[4], left, right, fu2, k.fv2, k.mul[1]),
            channel(k.tables[2], k.tables[5], left, right, fu2, k.fv2, k.mul[2])};
}

template <Blend B, bool Dither>
KIT_AVX512 __m512i make565(const Channels& c, __m512i old, __m512i t5, __m512i t6) {
    const __m512i max5 = _mm512_set1_epi16(31), max6 = _mm512_set1_epi16(63);
    __m512i r = c.r, g = c.g, b = c.b;
    if constexpr (Dither) {
        r = _mm512_add_epi16(r, t5);
        g = _mm512_add_epi16(g, t6);
        b = _mm512_add_epi16(b, t5);
    }
    r = _mm512_srli_epi16(r, 3);
    g = _mm512_srli_epi16(g, 2);
    b = _mm512_srli_epi16(b, 3);
    if constexpr (B == Blend::Add) {
        r = _mm512_add_epi16(r, _mm512_srli_epi16(old, 11));
        g = _mm512_add_epi16(g, _mm512_and_si512(_mm512_srli_epi16(old, 5), max6));
        b = _mm512_add_epi16(b, _mm512_and_si512(old, max5));
    }
    r = _mm512_min_epi16(r, max5);
    g = _mm512_min_epi16(g, max6);
    b = _mm512_min_epi16(b, max5);
    return _mm512_or_si512(_mm512_or_si512(_mm512_slli_epi16(r, 11), _mm512_slli_epi16(g, 5)), b);
}

KIT_AVX512 void coordinates(const Sequence& s, int column, __m512i& lo, __m512i& hi) {
    lo = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(s.u + static_cast<std::uint32_t>(column - s.x) * s.du)), s.ramp);
    hi = _mm512_add_epi32(lo, s.sixteen);
}

// The pixels of `active` among the 32 from column `column`, written at d. Lanes left of column
// `split` take their u from a, the others from b.
template <PixelFormat F, Blend B, bool Dither>
KIT_AVX512 void block(std::uint8_t* d, int column, int y, const Sequence& a, const Sequence& b, int split,
                      const RowConstants& k, __mmask32 active) {
    // Both sequences and a blend rather than a branch on where the split falls.
    __m512i lo, hi, lo2, hi2;
    coordinates(a, column, lo, hi);
    coordinates(b, column, lo2, hi2);
    const std::uint64_t fromB = ~std::uint64_t(0) << std::clamp(split - column, 0, 32);
    lo = _mm512_mask_blend_epi32(static_cast<__mmask16>(fromB), lo, lo2);
    hi = _mm512_mask_blend_epi32(static_cast<__mmask16>(fromB >> 16), hi, hi2);
    const Channels c = sample32(lo, hi, k);
    if constexpr (F == PixelFormat::RGB565) {
        __m512i t5 = _mm512_setzero_si512(), t6 = _mm512_setzero_si512();
        if constexpr (Dither) {
            t5 = _mm512_load_si512(kThresholds.five[y & 3][column & 3]);
            t6 = _mm512_load_si512(kThresholds.six[y & 3][column & 3]);
        }
        __m512i old = _mm512_setzero_si512();
        if constexpr (B == Blend::Add) old = _mm512_maskz_loadu_epi16(active, d);
        _mm512_mask_storeu_epi16(d, active, make565<B, Dither>(c, old, t5, t6));
    } else {
        // Blue and green bytes beside red and a zero byte, interleaved into XRGB pixels; the
        // 128-bit halves that unpacking leaves apart are put back in order.
        const __m512i bg = _mm512_or_si512(c.b, _mm512_slli_epi16(c.g, 8));
        const __m512i p = _mm512_unpacklo_epi16(bg, c.r), q = _mm512_unpackhi_epi16(bg, c.r);
        const __m512i first = _mm512_permutex2var_epi64(p, _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11), q);
        const __m512i second = _mm512_permutex2var_epi64(p, _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15), q);
        const __mmask16 one = static_cast<__mmask16>(active), two = static_cast<__mmask16>(active >> 16);
        if constexpr (B == Blend::Add) {
            _mm512_mask_storeu_epi32(d, one, _mm512_adds_epu8(_mm512_maskz_loadu_epi32(one, d), first));
            if (two) _mm512_mask_storeu_epi32(d + 64, two, _mm512_adds_epu8(_mm512_maskz_loadu_epi32(two, d + 64), second));
        } else {
            _mm512_mask_storeu_epi32(d, one, first);
            if (two) _mm512_mask_storeu_epi32(d + 64, two, second);
        }
    }
}

template <PixelFormat F, Blend B, bool Dither>
KIT_AVX512 void span(std::uint8_t* row, int x, int n, int y, const Sequence& a, const Sequence& b, int split,
                     const RowConstants& k) {
    constexpr int size = F == PixelFormat::RGB565 ? 2 : 4;
    for (int i = 0; i < n; i += 32) {
        const int left = n - i;
        const __mmask32 active = left >= 32 ? ~__mmask32(0) : static_cast<__mmask32>((1u << left) - 1);
        block<F, B, Dither>(row + size * (x + i), x + i, y, a, b, split, k, active);
    }
}

KIT_AVX512 void setRow(RowConstants& k, const FusedRows& r, std::uint32_t v) {
    const std::uint32_t y0 = (v >> 16) & r.maskV, y1 = (y0 + 1) & r.maskV;
    const std::uint8_t* top = r.planes->rows[y0][0];
    const std::uint8_t* bottom = r.planes->rows[y1][0];
    for (int c = 0; c < 3; ++c) {
        k.tables[c] = table(top + 16 * c);
        k.tables[3 + c] = table(bottom + 16 * c);
    }
    k.fv2 = _mm512_set1_epi16(static_cast<short>(2 * ((v >> 8) & 0xFF)));
}

KIT_AVX512 Sequence sequence(const FusedRows& r) {
    const std::uint32_t du = r.triangle->du;
    const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return {0, du, 0, _mm512_mullo_epi32(lanes, _mm512_set1_epi32(static_cast<int>(du))),
            _mm512_set1_epi32(static_cast<int>(16u * du))};
}

KIT_AVX512 void setColour(RowConstants& k, const FusedTriangle& t) {
    k.mul[0] = _mm512_set1_epi16(static_cast<short>(t.mulB));
    k.mul[1] = _mm512_set1_epi16(static_cast<short>(t.mulG));
    k.mul[2] = _mm512_set1_epi16(static_cast<short>(t.mulR));
}

KIT_AVX512 void start(Sequence& seq, const RowSpan& s) {
    seq.u = s.u;
    seq.x = static_cast<int>(s.left);
}

template <PixelFormat F, Blend B, bool Dither>
__attribute__((target("avx512f,avx512bw"))) void fusedOne(FusedRows& r) {
    RowConstants k;
    setColour(k, *r.triangle);
    Sequence a = sequence(r);
    for (int y = r.rowTop; y <= r.rowBottom; ++y) {
        const RowSpan s = rowSpan(r, y);
        if (!s.present) continue;
        start(a, s);
        setRow(k, r, s.v);
        span<F, B, Dither>(r.pixels + static_cast<std::ptrdiff_t>(y) * r.pitch, static_cast<int>(s.left),
                           static_cast<int>(s.right - s.left + 1), y, a, a, 1 << 30, k);
    }
}

// As the AVX2 kernel: joined spans where the two meet, else the first's span, then the second's.
template <PixelFormat F, Blend B, bool Dither>
__attribute__((target("avx512f,avx512bw"))) void fusedPair(FusedRows& first, FusedRows& second) {
    RowConstants k;
    setColour(k, *first.triangle);
    Sequence a = sequence(first), b = sequence(second);
    const int top = std::min(first.rowTop, second.rowTop), bottom = std::max(first.rowBottom, second.rowBottom);
    for (int y = top; y <= bottom; ++y) {
        const RowSpan p = rowSpan(first, y), q = rowSpan(second, y);
        std::uint8_t* row = first.pixels + static_cast<std::ptrdiff_t>(y) * first.pitch;
        if (p.present) start(a, p);
        if (q.present) start(b, q);
        if (joined(p, q)) {
            setRow(k, first, p.v);
            const bool firstLeft = p.right + 1 == q.left;
            const int left = static_cast<int>(firstLeft ? p.left : q.left);
            const int right = static_cast<int>(firstLeft ? q.right : p.right);
            span<F, B, Dither>(row, left, right - left + 1, y, firstLeft ? a : b, firstLeft ? b : a,
                               static_cast<int>(firstLeft ? q.left : p.left), k);
            continue;
        }
        if (p.present) {
            setRow(k, first, p.v);
            span<F, B, Dither>(row, static_cast<int>(p.left), static_cast<int>(p.right - p.left + 1), y, a, a, 1 << 30, k);
        }
        if (q.present) {
            setRow(k, second, q.v);
            span<F, B, Dither>(row, static_cast<int>(q.left), static_cast<int>(q.right - q.left + 1), y, b, b, 1 << 30, k);
        }
    }
}

template <PixelFormat F, Blend B, bool Dither>
constexpr FusedFns kernels() {
    return {fusedOne<F, B, Dither>, fusedPair<F, B, Dither>};
}

}  // namespace

FusedFns avx512Kernels(PixelFormat format, Blend blend, bool dither) {
    if (format == PixelFormat::XRGB8888)
        return blend == Blend::Add ? kernels<PixelFormat::XRGB8888, Blend::Add, false>()
                                   : kernels<PixelFormat::XRGB8888, Blend::Replace, false>();
    if (blend == Blend::Add)
        return dither ? kernels<PixelFormat::RGB565, Blend::Add, true>() : kernels<PixelFormat::RGB565, Blend::Add, false>();
    return dither ? kernels<PixelFormat::RGB565, Blend::Replace, true>() : kernels<PixelFormat::RGB565, Blend::Replace, false>();
}

}  // namespace kit::d3d::spans::fused

#else

namespace kit::d3d::spans::fused {
FusedFns avx512Kernels(PixelFormat, Blend, bool) { return {}; }
}  // namespace kit::d3d::spans::fused

#endif
