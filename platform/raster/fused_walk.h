// The fused kernels' walk, written once over a lane-width type L that holds one instruction set's
// vector operations: the rows of one triangle or of a strip's two, the span of each row in blocks
// of L::kPixels, and the table of kernels per target format, blend and dither. Each instruction-set
// file includes this under its own target pragma, so everything here is in an unnamed namespace:
// each file compiles its own copy for its own instructions.
//
// What L provides:
//   Vec                          the vector register type
//   kPixels                      pixels per block (8, 16 or 32)
//   kMasked                      whether a block writes only its lanes [first, last) without
//                                touching the others (else the walk keeps the others as they were)
//   table(p)                     the 16 bytes at p in every 128-bit lane
//   splat16(v)                   v in every 16-bit lane
//   ramp(du, &ramp, &step)       du times 0, 1, ... in 32-bit lanes, and du times the lanes' count
//   add16, mul16, min16, bitAnd, bitOr (a, b)
//                                per 16-bit lane (mul16 keeps the low half; min16 of values below
//                                32768), per bit
//   srl16<N>(v), sll16<N>(v)     each 16-bit lane shifted right (zeros in) or left by N
//   lookup(table, index)         byte i of index picks byte index[i] & 15 of table's 128-bit lane,
//                                or zero where index[i]'s top bit is set
//   lerp(a, b, f2)               a + floor((b - a) * f / 256) per 16-bit lane, f2 holding 2 * f
//   columns(lo, hi)              (u >> 8) & 0xFFF of the u in lo and then hi (32-bit lanes) in
//                                16-bit lanes, pixel i in lane i
//   make8888<B>(channels, first, second)
//                                the XRGB pixels of a block in two vectors, from the channels and
//                                (for Blend::Add) the pixels that were there
//   block<F, B, Dither>(d, column, y, a, b, split, k, first, last)
//                                the kPixels pixels from column `column` written at d; only lanes
//                                [first, last) change; lanes left of column split sample from a,
//                                the others from b
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "raster/fused.h"
#include "raster/spans.h"

namespace kit::d3d::fused {
namespace {

// The Bayer thresholds of N pixels of row y & 3 from a column with x & 3 == phase, already shifted
// for 5-bit (red, blue) and 6-bit (green) channels. N is a multiple of the pattern's width, so every
// block of a span uses the same ones.
template <int N>
struct Thresholds {
    alignas(64) std::uint16_t five[4][4][N];
    alignas(64) std::uint16_t six[4][4][N];
    constexpr Thresholds() : five{}, six{} {
        for (int y = 0; y < 4; ++y)
            for (int phase = 0; phase < 4; ++phase)
                for (int k = 0; k < N; ++k) {
                    five[y][phase][k] = spans::kBayer[y][(phase + k) & 3] >> 1;
                    six[y][phase][k] = spans::kBayer[y][(phase + k) & 3] >> 2;
                }
    }
};
template <int N>
constexpr Thresholds<N> kThresholds;

// What stays the same over a row. (Templates take L, not its vector type, which would lose the
// type's attributes as a template argument.)
template <class L>
struct RowConstants {
    using Vec = typename L::Vec;
    Vec tables[6];  // blue, green, red of the upper texel row, then of the lower one
    Vec fv2;        // twice v's 8-bit fraction
    Vec mul[3];     // the lit colour plus one: blue, green, red
};

// ---- the per-pixel recipe, the portable stages' arithmetic in L's lanes ------------------------------

// A block's colour, channels apart: 0 to 255 in 16-bit lanes, pixel i in lane i.
template <class L>
struct Channels {
    typename L::Vec b, g, r;
};

// One channel: u first, then v, then the lit colour, as the portable sampler does.
template <class L>
[[gnu::always_inline]] inline typename L::Vec channel(typename L::Vec top, typename L::Vec bottom, typename L::Vec left,
                                                      typename L::Vec right, typename L::Vec fu2, typename L::Vec fv2,
                                                      typename L::Vec mul) {
    const auto upper = L::lerp(L::lookup(top, left), L::lookup(top, right), fu2);
    const auto lower = L::lerp(L::lookup(bottom, left), L::lookup(bottom, right), fu2);
    return L::template srl16<8>(L::mul16(L::lerp(upper, lower, fv2), mul));
}

// The bilinear samples of a block's pixels, whose u are in lo and hi (32-bit lanes).
template <class L>
[[gnu::always_inline]] inline Channels<L> sample(typename L::Vec lo, typename L::Vec hi, const RowConstants<L>& k) {
    // 4 bits of texel column (the planes repeat every 16) and 8 bits of fraction.
    const auto w = L::columns(lo, hi);
    const auto fu2 = L::template sll16<1>(L::bitAnd(w, L::splat16(0xFF)));
    const auto x0 = L::template srl16<8>(w);
    // Lookup indices: the texel's byte in the low half of each lane, zero in the high one.
    const auto high = L::splat16(static_cast<short>(0x8000));
    const auto left = L::bitOr(x0, high);
    const auto right = L::bitOr(L::bitAnd(L::add16(x0, L::splat16(1)), L::splat16(15)), high);
    return {channel<L>(k.tables[0], k.tables[3], left, right, fu2, k.fv2, k.mul[0]),
            channel<L>(k.tables[1], k.tables[4], left, right, fu2, k.fv2, k.mul[1]),
            channel<L>(k.tables[2], k.tables[5], left, right, fu2, k.fv2, k.mul[2])};
}

// A block's pixels in 5-6-5 from the channels and the pixels that were there (old, for Blend::Add),
// with the dither thresholds t5 and t6.
template <class L, Blend B, bool Dither>
[[gnu::always_inline]] inline typename L::Vec make565(const Channels<L>& c, typename L::Vec old, typename L::Vec t5,
                                                      typename L::Vec t6) {
    const auto max5 = L::splat16(31), max6 = L::splat16(63);
    auto r = c.r, g = c.g, b = c.b;
    if constexpr (Dither) {
        r = L::add16(r, t5);
        g = L::add16(g, t6);
        b = L::add16(b, t5);
    }
    r = L::template srl16<3>(r);
    g = L::template srl16<2>(g);
    b = L::template srl16<3>(b);
    if constexpr (B == Blend::Add) {
        // min(31, min(31, s) + d) is min(31, s + d) for d >= 0: one clamp does for both.
        r = L::add16(r, L::template srl16<11>(old));
        g = L::add16(g, L::bitAnd(L::template srl16<5>(old), max6));
        b = L::add16(b, L::bitAnd(old, max5));
    }
    r = L::min16(r, max5);
    g = L::min16(g, max6);
    b = L::min16(b, max5);
    return L::bitOr(L::bitOr(L::template sll16<11>(r), L::template sll16<5>(g)), b);
}

// u along a row of one triangle: u at column x, stepping du per pixel.
template <class L>
struct Sequence {
    using Vec = typename L::Vec;
    std::uint32_t u, du;
    int x;
    Vec ramp, step;  // du times each lane's index, du times the lanes' count
};

struct Clip {
    int left, right;  // columns that may be read and written back, right exclusive
};

// A triangle's span in one row: its columns, u and v at the first one.
struct RowSpan {
    std::int64_t left, right;
    std::uint32_t u, v;
    bool present;
};

// The span of row y, stepping the triangle's edges (rows outside the triangle give none).
[[gnu::always_inline]] inline RowSpan rowSpan(Rows& r, int y) {
    RowSpan s{0, -1, 0, 0, false};
    if (y < r.rowTop || y > r.rowBottom) return s;
    r.edges->next(&s.left, &s.right);
    if (s.left > s.right) return s;
    const double cx = static_cast<double>(s.left) + 0.5, cy = y + 0.5;
    s.v = rows::toFixed(r.t.at(cx, cy));
    s.u = rows::toFixed(r.s.at(cx, cy));
    s.present = true;
    return s;
}

// Where spans of two triangles meet and sample the same texel rows they are drawn as one.
inline bool joined(const RowSpan& p, const RowSpan& q) {
    return p.present && q.present && p.v == q.v && (p.right + 1 == q.left || q.right + 1 == p.left);
}

template <class L>
[[gnu::always_inline]] inline Sequence<L> sequence(const Rows& r) {
    Sequence<L> s{0, r.triangle->du, 0, {}, {}};
    L::ramp(s.du, s.ramp, s.step);
    return s;
}

template <class L>
[[gnu::always_inline]] inline void setColour(RowConstants<L>& k, const Triangle& t) {
    k.mul[0] = L::splat16(static_cast<short>(t.mulB));
    k.mul[1] = L::splat16(static_cast<short>(t.mulG));
    k.mul[2] = L::splat16(static_cast<short>(t.mulR));
}

template <class L>
[[gnu::always_inline]] inline void setRow(RowConstants<L>& k, const Rows& r, std::uint32_t v) {
    const std::uint32_t y0 = (v >> 16) & r.maskV, y1 = (y0 + 1) & r.maskV;
    for (int c = 0; c < 3; ++c) {
        k.tables[c] = L::table(r.planes[y0].channel[c]);
        k.tables[3 + c] = L::table(r.planes[y1].channel[c]);
    }
    k.fv2 = L::splat16(static_cast<short>(2 * ((v >> 8) & 0xFF)));
}

// Points the sequence at a row span's first pixel.
template <class L>
[[gnu::always_inline]] inline void start(Sequence<L>& seq, const RowSpan& s) {
    seq.u = s.u;
    seq.x = static_cast<int>(s.left);
}

// One span of n pixels from column x: whole blocks, then the rest. Masked blocks write the rest
// alone; otherwise it goes through a block that ends with the span (or, for a short span, starts
// with it or ends at the clip's right), whose pixels outside the rest are written back as they were.
template <class L, PixelFormat F, Blend B, bool Dither>
[[gnu::always_inline]] inline void span(std::uint8_t* row, int x, int n, int y, const Sequence<L>& a,
                                        const Sequence<L>& b, int split,
                                        const RowConstants<L>& k, Clip clip) {
    constexpr int size = F == PixelFormat::RGB565 ? 2 : 4, width = L::kPixels;
    int i = 0;
    for (; i + width <= n; i += width)
        L::template block<F, B, Dither>(row + size * (x + i), x + i, y, a, b, split, k, 0, width);
    if (i == n) return;
    if constexpr (L::kMasked) {
        L::template block<F, B, Dither>(row + size * (x + i), x + i, y, a, b, split, k, 0, n - i);
    } else {
        int first = -1;
        if (n >= width)
            first = x + n - width;
        else if (clip.right - clip.left >= width)
            first = std::min(x, clip.right - width);
        if (first >= 0) {
            L::template block<F, B, Dither>(row + size * first, first, y, a, b, split, k, x + i - first, x + n - first);
            return;
        }
        // Fewer columns than a block to work in: through a buffer.
        alignas(64) std::uint8_t rest[width * size] = {};
        const std::size_t bytes = static_cast<std::size_t>(n - i) * size;
        std::memcpy(rest, row + size * (x + i), bytes);
        L::template block<F, B, Dither>(rest, x + i, y, a, b, split, k, 0, width);
        std::memcpy(row + size * (x + i), rest, bytes);
    }
}

constexpr int kNoSplit = 1 << 30;

template <class L, PixelFormat F, Blend B, bool Dither>
void one(Rows& r) {
    RowConstants<L> k;
    setColour<L>(k, *r.triangle);
    Sequence<L> a = sequence<L>(r);
    const Clip clip{r.clipLeft, r.clipRight};
    for (int y = r.rowTop; y <= r.rowBottom; ++y) {
        const RowSpan s = rowSpan(r, y);
        if (!s.present) continue;
        start(a, s);
        setRow<L>(k, r, s.v);
        span<L, F, B, Dither>(r.pixels + static_cast<std::ptrdiff_t>(y) * r.pitch, static_cast<int>(s.left),
                              static_cast<int>(s.right - s.left + 1), y, a, a, kNoSplit, k, clip);
    }
}

// Where the two triangles' spans meet they are drawn as one span, each pixel taking u from the
// triangle it belongs to; elsewhere the first's span, then the second's, as drawing one triangle
// after the other would.
template <class L, PixelFormat F, Blend B, bool Dither>
void pair(Rows& first, Rows& second) {
    RowConstants<L> k;
    setColour<L>(k, *first.triangle);
    Sequence<L> a = sequence<L>(first), b = sequence<L>(second);
    const Clip clip{first.clipLeft, first.clipRight};
    const int top = std::min(first.rowTop, second.rowTop), bottom = std::max(first.rowBottom, second.rowBottom);
    for (int y = top; y <= bottom; ++y) {
        const RowSpan p = rowSpan(first, y), q = rowSpan(second, y);
        std::uint8_t* row = first.pixels + static_cast<std::ptrdiff_t>(y) * first.pitch;
        if (p.present) start(a, p);
        if (q.present) start(b, q);
        if (joined(p, q)) {
            setRow<L>(k, first, p.v);
            const bool firstLeft = p.right + 1 == q.left;
            const int left = static_cast<int>(firstLeft ? p.left : q.left);
            const int right = static_cast<int>(firstLeft ? q.right : p.right);
            span<L, F, B, Dither>(row, left, right - left + 1, y, firstLeft ? a : b, firstLeft ? b : a,
                                  static_cast<int>(firstLeft ? q.left : p.left), k, clip);
            continue;
        }
        if (p.present) {
            setRow<L>(k, first, p.v);
            span<L, F, B, Dither>(row, static_cast<int>(p.left), static_cast<int>(p.right - p.left + 1), y, a, a,
                                  kNoSplit, k, clip);
        }
        if (q.present) {
            setRow<L>(k, second, q.v);
            span<L, F, B, Dither>(row, static_cast<int>(q.left), static_cast<int>(q.right - q.left + 1), y, b, b,
                                  kNoSplit, k, clip);
        }
    }
}

template <class L, PixelFormat F, Blend B, bool Dither>
constexpr Kernels kKernels{one<L, F, B, Dither>, pair<L, F, B, Dither>};

template <class L>
const Kernels* kernelsFor(PixelFormat format, Blend blend, bool dither) {
    constexpr PixelFormat k565 = PixelFormat::RGB565, k8888 = PixelFormat::XRGB8888;
    if (format == k8888)
        return blend == Blend::Add ? &kKernels<L, k8888, Blend::Add, false> : &kKernels<L, k8888, Blend::Replace, false>;
    if (blend == Blend::Add) return dither ? &kKernels<L, k565, Blend::Add, true> : &kKernels<L, k565, Blend::Add, false>;
    return dither ? &kKernels<L, k565, Blend::Replace, true> : &kKernels<L, k565, Blend::Replace, false>;
}

}  // namespace
}  // namespace kit::d3d::fused
