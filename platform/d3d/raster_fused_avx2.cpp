// The fused kernels in AVX2: bilinear sampling, modulation, dithering and the blend in one pass over
// 16 pixels at a time, for textures of at most 16 texels across. Channels are kept apart (one
// register per channel, a 16-bit lane per pixel), and the texels come from the row planes with byte
// shuffles, so no pixel is gathered from memory. The arithmetic is the portable stages' own:
// a + (b - a) * f / 256 rounded down equals (a * (256 - f) + b * f) >> 8, taken here as the high
// half of ((b - a) << 7) * (f << 1).
#include "vectors.h"
#include <algorithm>
#include <cstring>

#include "d3d/raster_fused.h"

#if defined(KIT_X86_VECTORS)
#include <immintrin.h>

namespace kit::d3d::spans::fused {
namespace {

#define KIT_AVX2 __attribute__((target("avx2"), always_inline)) inline


// The Bayer thresholds of 16 pixels of row y & 3 from a column with x & 3 == phase, already
// shifted for 5-bit (red, blue) and 6-bit (green) channels. Sixteen is a multiple of the
// pattern's width, so every run of 16 in a span uses the same ones.
struct Thresholds {
    alignas(32) std::uint16_t five[4][4][16];
    alignas(32) std::uint16_t six[4][4][16];
    constexpr Thresholds() : five{}, six{} {
        for (int y = 0; y < 4; ++y)
            for (int phase = 0; phase < 4; ++phase)
                for (int k = 0; k < 16; ++k) {
                    five[y][phase][k] = kBayer[y][(phase + k) & 3] >> 1;
                    six[y][phase][k] = kBayer[y][(phase + k) & 3] >> 2;
                }
    }
};
constexpr Thresholds kThresholds;

struct Channels {
    __m256i b, g, r;  // 0 to 255 in 16-bit lanes, pixel i in lane i
};

// a + floor((b - a) * f / 256) per lane; f2 holds 2 * f.
KIT_AVX2 __m256i lerp(__m256i a, __m256i b, __m256i f2) {
    return _mm256_add_epi16(a, _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(b, a), 7), f2));
}

// One channel: u first, then v, then the lit colour, as the portable sampler does.
KIT_AVX2 __m256i channel(__m256i top, __m256i bottom, __m256i left, __m256i right, __m256i fu2, __m256i fv2,
                         __m256i mul) {
    const __m256i upper = lerp(_mm256_shuffle_epi8(top, left), _mm256_shuffle_epi8(top, right), fu2);
    const __m256i lower = lerp(_mm256_shuffle_epi8(bottom, left), _mm256_shuffle_epi8(bottom, right), fu2);
    return _mm256_srli_epi16(_mm256_mullo_epi16(lerp(upper, lower, fv2), mul), 8);
}

// A 16-byte plane in both halves of a register.
KIT_AVX2 __m256i table(const std::uint8_t* p) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// ulo, uhi: u of pixels 0-7 and 8-15 (32-bit lanes).
KIT_AVX2 Channels sample16(__m256i ulo, __m256i uhi, const __m256i tables[6], __m256i fv2, const __m256i mul[3]) {
    // (u >> 8) & 0xFFF: 4 bits of texel column (the planes repeat every 16) and 8 bits of fraction.
    const __m256i low12 = _mm256_set1_epi32(0xFFF);
    const __m256i lo = _mm256_and_si256(_mm256_srli_epi32(ulo, 8), low12);
    const __m256i hi = _mm256_and_si256(_mm256_srli_epi32(uhi, 8), low12);
    const __m256i w = _mm256_permute4x64_epi64(_mm256_packus_epi32(lo, hi), 0xD8);
    const __m256i fu2 = _mm256_slli_epi16(_mm256_and_si256(w, _mm256_set1_epi16(0xFF)), 1);
    const __m256i x0 = _mm256_srli_epi16(w, 8);
    // Shuffle controls: the texel's byte in the low half of each lane, zero in the high one.
    const __m256i high = _mm256_set1_epi16(static_cast<short>(0x8000));
    const __m256i left = _mm256_or_si256(x0, high);
    const __m256i right = _mm256_or_si256(_mm256_and_si256(_mm256_add_epi16(x0, _mm256_set1_epi16(1)), _mm256_set1_epi16(15)), high);
    return {channel(tables[0], tables[3], left, right, fu2, fv2, mul[0]),
            channel(tables[1], tables[4], left, right, fu2, fv2, mul[1]),
            channel(tables[2], tables[5], left, right, fu2, fv2, mul[2])};
}

// 16 pixels in 5-6-5 from the channels and the pixels that were there.
template <Blend B, bool Dither>
KIT_AVX2 __m256i make565(const Channels& c, __m256i old, __m256i t5, __m256i t6) {
    const __m256i max5 = _mm256_set1_epi16(31), max6 = _mm256_set1_epi16(63);
    __m256i r = c.r, g = c.g, b = c.b;
    if constexpr (Dither) {
        r = _mm256_add_epi16(r, t5);
        g = _mm256_add_epi16(g, t6);
        b = _mm256_add_epi16(b, t5);
    }
    r = _mm256_srli_epi16(r, 3);
    g = _mm256_srli_epi16(g, 2);
    b = _mm256_srli_epi16(b, 3);
    if constexpr (B == Blend::Add) {
        // min(31, min(31, s) + d) is min(31, s + d) for d >= 0: one clamp does for both.
        r = _mm256_add_epi16(r, _mm256_srli_epi16(old, 11));
        g = _mm256_add_epi16(g, _mm256_and_si256(_mm256_srli_epi16(old, 5), max6));
        b = _mm256_add_epi16(b, _mm256_and_si256(old, max5));
    }
    r = _mm256_min_epi16(r, max5);
    g = _mm256_min_epi16(g, max6);
    b = _mm256_min_epi16(b, max5);
    return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(r, 11), _mm256_slli_epi16(g, 5)), b);
}

// 16 XRGB pixels (two registers) from the channels and the pixels that were there.
template <Blend B>
KIT_AVX2 void make8888(const Channels& c, __m256i& first, __m256i& second) {
    // Blue and green bytes beside red and a zero byte, interleaved into XRGB pixels.
    const __m256i bg = _mm256_or_si256(c.b, _mm256_slli_epi16(c.g, 8));
    const __m256i a = _mm256_unpacklo_epi16(bg, c.r), b = _mm256_unpackhi_epi16(bg, c.r);
    const __m256i p = _mm256_permute2x128_si256(a, b, 0x20), q = _mm256_permute2x128_si256(a, b, 0x31);
    if constexpr (B == Blend::Add) {
        first = _mm256_adds_epu8(first, p);
        second = _mm256_adds_epu8(second, q);
    } else {
        first = p;
        second = q;
    }
}

KIT_AVX2 __m256i load(const std::uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
KIT_AVX2 void store(std::uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// What stays the same over a row.
struct RowConstants {
    __m256i tables[6];  // blue, green, red of the upper texel row, then of the lower one
    __m256i fv2;
    __m256i mul[3];
};

// u along a row of one triangle: u at column x, stepping du per pixel.
struct Sequence {
    std::uint32_t u, du;
    int x;
    __m256i ramp, eight;  // du times 0 to 7, du times 8
};

KIT_AVX2 void coordinates(const Sequence& s, int column, __m256i& lo, __m256i& hi) {
    lo = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(s.u + static_cast<std::uint32_t>(column - s.x) * s.du)), s.ramp);
    hi = _mm256_add_epi32(lo, s.eight);
}

// The 16 pixels from column `column` written at d; only lanes [first, last) change. Lanes left of
// column `split` take their u from a, the others from b.
template <PixelFormat F, Blend B, bool Dither>
KIT_AVX2 void block(std::uint8_t* d, int column, int y, const Sequence& a, const Sequence& b, int split,
                    const RowConstants& k, int first, int last) {
    // Both sequences and a blend rather than a branch on where the split falls.
    __m256i lo, hi, lo2, hi2;
    coordinates(a, column, lo, hi);
    coordinates(b, column, lo2, hi2);
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i from = _mm256_set1_epi32(std::clamp(split - column, 0, 16) - 1);
    lo = _mm256_blendv_epi8(lo, lo2, _mm256_cmpgt_epi32(lane, from));
    hi = _mm256_blendv_epi8(hi, hi2, _mm256_cmpgt_epi32(_mm256_add_epi32(lane, _mm256_set1_epi32(8)), from));
    const Channels c = sample16(lo, hi, k.tables, k.fv2, k.mul);
    const bool whole = first == 0 && last == 16;
    if constexpr (F == PixelFormat::RGB565) {
        __m256i t5 = _mm256_setzero_si256(), t6 = _mm256_setzero_si256();
        if constexpr (Dither) {
            t5 = _mm256_load_si256(reinterpret_cast<const __m256i*>(kThresholds.five[y & 3][column & 3]));
            t6 = _mm256_load_si256(reinterpret_cast<const __m256i*>(kThresholds.six[y & 3][column & 3]));
        }
        const __m256i old = B == Blend::Add || !whole ? load(d) : _mm256_setzero_si256();
        __m256i out = make565<B, Dither>(c, old, t5, t6);
        if (!whole) {
            const __m256i lane = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
            const __m256i inside = _mm256_and_si256(_mm256_cmpgt_epi16(lane, _mm256_set1_epi16(static_cast<short>(first - 1))),
                                                    _mm256_cmpgt_epi16(_mm256_set1_epi16(static_cast<short>(last)), lane));
            out = _mm256_blendv_epi8(old, out, inside);
        }
        store(d, out);
    } else {
        const __m256i oldFirst = load(d), oldSecond = load(d + 32);
        __m256i first8 = oldFirst, second8 = oldSecond;
        make8888<B>(c, first8, second8);
        if (!whole) {
            const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
            const __m256i from = _mm256_set1_epi32(first - 1), to = _mm256_set1_epi32(last);
            const __m256i lane2 = _mm256_add_epi32(lane, _mm256_set1_epi32(8));
            const __m256i in1 = _mm256_and_si256(_mm256_cmpgt_epi32(lane, from), _mm256_cmpgt_epi32(to, lane));
            const __m256i in2 = _mm256_and_si256(_mm256_cmpgt_epi32(lane2, from), _mm256_cmpgt_epi32(to, lane2));
            first8 = _mm256_blendv_epi8(oldFirst, first8, in1);
            second8 = _mm256_blendv_epi8(oldSecond, second8, in2);
        }
        store(d, first8);
        store(d + 32, second8);
    }
}

struct Clip {
    int left, right;  // columns that may be read and written back, right exclusive
};

// One span of n pixels from column x: full blocks of 16, then the rest through a window of 16
// pixels that ends with the span (or, for a short span, starts with it or ends at the clip's right):
// the window's pixels outside the rest are written back as they were.
template <PixelFormat F, Blend B, bool Dither>
KIT_AVX2 void span(std::uint8_t* row, int x, int n, int y, const Sequence& a, const Sequence& b, int split,
                   const RowConstants& k, Clip clip) {
    constexpr int size = F == PixelFormat::RGB565 ? 2 : 4;
    int i = 0;
    for (; i + 16 <= n; i += 16) block<F, B, Dither>(row + size * (x + i), x + i, y, a, b, split, k, 0, 16);
    if (i == n) return;
    int start = -1;
    if (n >= 16)
        start = x + n - 16;
    else if (clip.right - clip.left >= 16)
        start = std::min(x, clip.right - 16);
    if (start >= 0) {
        block<F, B, Dither>(row + size * start, start, y, a, b, split, k, x + i - start, x + n - start);
        return;
    }
    // Fewer than 16 columns to work in: through a buffer.
    alignas(32) std::uint8_t rest[16 * size] = {};
    const std::size_t bytes = static_cast<std::size_t>(n - i) * size;
    std::memcpy(rest, row + size * (x + i), bytes);
    block<F, B, Dither>(rest, x + i, y, a, b, split, k, 0, 16);
    std::memcpy(row + size * (x + i), rest, bytes);
}

KIT_AVX2 void setRow(RowConstants& k, const FusedRows& r, std::uint32_t v) {
    const std::uint32_t y0 = (v >> 16) & r.maskV, y1 = (y0 + 1) & r.maskV;
    const std::uint8_t* top = r.planes->rows[y0][0];
    const std::uint8_t* bottom = r.planes->rows[y1][0];
    k.tables[0] = table(top);
    k.tables[1] = table(top + 16);
    k.tables[2] = table(top + 32);
    k.tables[3] = table(bottom);
    k.tables[4] = table(bottom + 16);
    k.tables[5] = table(bottom + 32);
    k.fv2 = _mm256_set1_epi16(static_cast<short>(2 * ((v >> 8) & 0xFF)));
}

KIT_AVX2 Sequence sequence(const FusedRows& r) {
    const std::uint32_t du = r.triangle->du;
    const __m256i ramp = _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(static_cast<int>(du)));
    return {0, du, 0, ramp, _mm256_set1_epi32(static_cast<int>(8u * du))};
}

KIT_AVX2 void setColour(RowConstants& k, const FusedTriangle& t) {
    k.mul[0] = _mm256_set1_epi16(static_cast<short>(t.mulB));
    k.mul[1] = _mm256_set1_epi16(static_cast<short>(t.mulG));
    k.mul[2] = _mm256_set1_epi16(static_cast<short>(t.mulR));
}

// Points the sequence at a row span's first pixel.
KIT_AVX2 void start(Sequence& seq, const RowSpan& s) {
    seq.u = s.u;
    seq.x = static_cast<int>(s.left);
}

template <PixelFormat F, Blend B, bool Dither>
__attribute__((target("avx2"))) void fusedOne(FusedRows& r) {
    RowConstants k;
    setColour(k, *r.triangle);
    Sequence a = sequence(r);
    const Clip clip{r.clipLeft, r.clipRight};
    for (int y = r.rowTop; y <= r.rowBottom; ++y) {
        const RowSpan s = rowSpan(r, y);
        if (!s.present) continue;
        start(a, s);
        setRow(k, r, s.v);
        span<F, B, Dither>(r.pixels + static_cast<std::ptrdiff_t>(y) * r.pitch, static_cast<int>(s.left),
                           static_cast<int>(s.right - s.left + 1), y, a, a, 1 << 30, k, clip);
    }
}

// Two triangles row by row: where their spans meet and sample the same texel rows, as one span
// whose pixels take u from the triangle they belong to; elsewhere the first's span, then the
// second's, as drawing one triangle after the other would.
template <PixelFormat F, Blend B, bool Dither>
__attribute__((target("avx2"))) void fusedPair(FusedRows& first, FusedRows& second) {
    RowConstants k;
    setColour(k, *first.triangle);
    Sequence a = sequence(first), b = sequence(second);
    const Clip clip{first.clipLeft, first.clipRight};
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
                               static_cast<int>(firstLeft ? q.left : p.left), k, clip);
            continue;
        }
        if (p.present) {
            setRow(k, first, p.v);
            span<F, B, Dither>(row, static_cast<int>(p.left), static_cast<int>(p.right - p.left + 1), y, a, a, 1 << 30,
                               k, clip);
        }
        if (q.present) {
            setRow(k, second, q.v);
            span<F, B, Dither>(row, static_cast<int>(q.left), static_cast<int>(q.right - q.left + 1), y, b, b, 1 << 30,
                               k, clip);
        }
    }
}

template <PixelFormat F, Blend B, bool Dither>
constexpr FusedFns kernels() {
    return {fusedOne<F, B, Dither>, fusedPair<F, B, Dither>};
}

}  // namespace

FusedFns avx2Kernels(PixelFormat format, Blend blend, bool dither) {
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
FusedFns avx2Kernels(PixelFormat, Blend, bool) { return {}; }
}  // namespace kit::d3d::spans::fused

#endif
