// Sampling and writing runs of pixels. The vector versions do the same integer arithmetic as the
// portable ones (8-bit weights, truncating shifts), so both give identical pictures.
#include "cpu.h"
#include "raster/spans.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(KIT_SSE2)
#include <emmintrin.h>
#endif

namespace kit::d3d::spans {
namespace {

// ---- memory access without type punning --------------------------------------------------------------

inline std::uint32_t load32(const std::uint8_t* p) {
    std::uint32_t v;
    // Copying the bytes works at any address, so a row need not be aligned for its pixel type. The
    // value is in the machine's own byte order, as the vector loads and stores have it too.
    std::memcpy(&v, p, 4);
    return v;
}
inline void store32(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }
inline std::uint16_t load16(const std::uint8_t* p) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void store16(std::uint8_t* p, std::uint16_t v) { std::memcpy(p, &v, 2); }

// ---- sampling ---------------------------------------------------------------------------------------

// Where pixel i of a run samples: from arrays, or stepping evenly (wrapping modulo 2^32).
struct ArrayCoords {
    // Both arrays need an entry for every pixel of the run, in 16.16 fixed point: the samplers
    // take the texel from the bits above 16 and the fraction from those below.
    const std::uint32_t* us;
    const std::uint32_t* vs;
    std::uint32_t u(int i) const { return us[i]; }
    std::uint32_t v(int i) const { return vs[i]; }
};
struct SteppedCoords {
    std::uint32_t u0, du, v0, dv;
    // Multiplied afresh from the start instead of summed up, so pixels can be asked for in any
    // order and more than once, as the vector sampler does. Wrapping is harmless because only low
    // bits survive the masks: with u0 = 0 and du = 0xFFFF0000 (one texel to the left), pixel 1 has
    // column 0xFFFF, which a mask of 15 turns into 15.
    std::uint32_t u(int i) const { return u0 + static_cast<std::uint32_t>(i) * du; }
    std::uint32_t v(int i) const { return v0 + static_cast<std::uint32_t>(i) * dv; }
};

// What one bilinear sample needs: four texels and two weights. The fractions stay below 256, so
// the full weight of the second texel is never reached.
struct Footprint {
    std::uint32_t a, b, c, d;  // top left, top right, bottom left, bottom right
    std::uint32_t fu, fv;      // 8-bit fractions towards b (and d), towards c (and d)
};

inline Footprint footprint(const Sampler& s, std::uint32_t u, std::uint32_t v) {
    // The masks do the wrapping, which works because texture sizes are powers of two. With a maskU
    // of 7 the right neighbour of column 7 is 8 & 7 = 0, and with a mask of 0 both columns are the
    // same texel.
    const std::uint32_t x0 = (u >> 16) & s.maskU, x1 = (x0 + 1) & s.maskU;
    const std::uint32_t y0 = (v >> 16) & s.maskV, y1 = (y0 + 1) & s.maskV;
    const std::uint32_t* r0 = s.texels + (y0 << s.shiftU);
    const std::uint32_t* r1 = s.texels + (y1 << s.shiftU);
    return {r0[x0], r0[x1], r1[x0], r1[x1], (u >> 8) & 0xFF, (v >> 8) & 0xFF};
}

// a * (256 - f) + b * f per channel, shifted down by 8; red and blue share one multiply.
inline std::uint32_t lerpPacked(std::uint32_t a, std::uint32_t b, std::uint32_t f) {
    // The two weights sum to 256, so equal texels come out unchanged. With a = 0, b = 255 and f =
    // 128 a channel gives 255 * 128 >> 8 = 127, cut off and not rounded.
    const std::uint32_t g = 256 - f;
    // Blue's weighted sum is at most 255 * 256 = 65280, so it cannot carry into red at bit 16, and
    // red's own sum still ends below bit 32. After the shift the low bits of red's product lie
    // where green belongs; the last mask removes them.
    const std::uint32_t rb = (((a & 0xFF00FF) * g + (b & 0xFF00FF) * f) >> 8) & 0xFF00FF;
    const std::uint32_t gg = (((a & 0x00FF00) * g + (b & 0x00FF00) * f) >> 8) & 0x00FF00;
    return rb | gg;
}

inline std::uint32_t modulate(const Sampler& s, std::uint32_t p) {
    // A factor of 256 keeps a channel (255 * 256 >> 8 = 255) and one of 128 turns 255 into 127.
    // Factors up to 256 keep each result within its byte. The texel's top byte is dropped, so the
    // result's is 0.
    const std::uint32_t r = (((p >> 16) & 0xFF) * s.mulR) >> 8;
    const std::uint32_t g = (((p >> 8) & 0xFF) * s.mulG) >> 8;
    const std::uint32_t b = ((p & 0xFF) * s.mulB) >> 8;
    return (r << 16) | (g << 8) | b;
}

inline std::uint32_t bilinearOne(const Sampler& s, std::uint32_t u, std::uint32_t v) {
    const Footprint f = footprint(s, u, v);
    // Along u in both rows first, then along v, then the colour, with the low bits cut off after
    // each stage. The order and the cuts have to match bilinearTwo, or the two versions would
    // differ in the lowest bits.
    return modulate(s, lerpPacked(lerpPacked(f.a, f.b, f.fu), lerpPacked(f.c, f.d, f.fu), f.fv));
}

// ---- writing ----------------------------------------------------------------------------------------

inline std::uint32_t addSaturate8888(std::uint32_t d, std::uint32_t s) {
    const std::uint32_t r = std::min<std::uint32_t>(255, ((d >> 16) & 0xFF) + ((s >> 16) & 0xFF));
    const std::uint32_t g = std::min<std::uint32_t>(255, ((d >> 8) & 0xFF) + ((s >> 8) & 0xFF));
    const std::uint32_t b = std::min<std::uint32_t>(255, (d & 0xFF) + (s & 0xFF));
    // The top byte is the destination's own; the source's is ignored.
    return (d & 0xFF000000) | (r << 16) | (g << 8) | b;
}

template <Blend B>
void write8888Portable(std::uint8_t* row, int x, int, const std::uint32_t* src, int n) {
    std::uint8_t* d = row + 4 * x;
    if constexpr (B == Blend::Replace) {
        // A plain copy, so here the source's top byte does reach the target.
        std::memcpy(d, src, 4 * static_cast<std::size_t>(n));
    } else {
        for (int i = 0; i < n; ++i) store32(d + 4 * i, addSaturate8888(load32(d + 4 * i), src[i]));
    }
}

template <Blend B, bool Dither>
void write565Portable(std::uint8_t* row, int x, int y, const std::uint32_t* src, int n) {
    std::uint8_t* d = row + 2 * x;
    const std::uint8_t* bayer = kBayer[y & 3];
    for (int i = 0; i < n; ++i) {
        const std::uint32_t s = src[i];
        std::uint32_t r = (s >> 16) & 0xFF, g = (s >> 8) & 0xFF, b = s & 0xFF;
        if constexpr (Dither) {
            // The column on the screen picks the threshold, not the place in the run, so the
            // pattern goes on unbroken where a span is cut into several runs.
            const std::uint32_t t = bayer[(x + i) & 3];
            r += t >> 1;
            g += t >> 2;
            b += t >> 1;
        }
        // The clamp matters after dithering: 255 plus a threshold of 3 is 258, and 258 >> 3 = 32
        // would need a sixth bit and spill into the next field.
        r = std::min<std::uint32_t>(31, r >> 3);
        g = std::min<std::uint32_t>(63, g >> 2);
        b = std::min<std::uint32_t>(31, b >> 3);
        // The sum is made in the target's 5 and 6 bits, after the source was dithered and reduced,
        // and clamps per channel: red 20 onto red 15 gives 31, not 35.
        if constexpr (B == Blend::Add) {
            const std::uint32_t p = load16(d + 2 * i);
            r = std::min<std::uint32_t>(31, r + (p >> 11));
            g = std::min<std::uint32_t>(63, g + ((p >> 5) & 0x3F));
            b = std::min<std::uint32_t>(31, b + (p & 0x1F));
        }
        store16(d + 2 * i, static_cast<std::uint16_t>((r << 11) | (g << 5) | b));
    }
}

WriteFn pickPortable(PixelFormat format, Blend blend, bool dither) {
    // Dithering has no effect on 32-bit targets. Each combination is its own function, so blend
    // and dither are decided once here and not per pixel.
    if (format == PixelFormat::XRGB8888)
        return blend == Blend::Add ? write8888Portable<Blend::Add> : write8888Portable<Blend::Replace>;
    if (blend == Blend::Add) return dither ? write565Portable<Blend::Add, true> : write565Portable<Blend::Add, false>;
    return dither ? write565Portable<Blend::Replace, true> : write565Portable<Blend::Replace, false>;
}

#if defined(KIT_SSE2)

// The weights of an 8-bit fraction f, for one pixel: 256 - f in four lanes, then f in four.
struct WeightTable {
    // Each row is 16 bytes, so aligning the table aligns every row for the aligned load in
    // weights. The lanes need 16 bits because the weight for f = 0 is 256. For f = 64 a row holds
    // 192 four times, then 64 four times.
    alignas(16) std::uint16_t w[256][8];
    constexpr WeightTable() : w{} {
        for (int f = 0; f < 256; ++f)
            for (int k = 0; k < 8; ++k) w[f][k] = static_cast<std::uint16_t>(k < 4 ? 256 - f : f);
    }
};
constexpr WeightTable kWeights;

inline __m128i weights(std::uint32_t fraction) {
    // The fraction indexes the table unchecked, so callers mask it to 8 bits first.
    return _mm_load_si128(reinterpret_cast<const __m128i*>(kWeights.w[fraction]));
}

// A pixel's four texels as 16 bytes: top left, top right, bottom left, bottom right.
template <bool Blocks>
inline __m128i block(const Sampler& s, std::uint32_t u, std::uint32_t v) {
    const std::uint32_t x0 = (u >> 16) & s.maskU, y0 = (v >> 16) & s.maskV;
    if constexpr (Blocks) {
        // The neighbours were already wrapped when the blocks were made, so only the top left
        // texel's position is needed. The load is an unaligned one, so the array needs no 16-byte
        // alignment.
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.blocks + 4 * ((y0 << s.shiftU) + x0)));
    } else {
        const std::uint32_t x1 = (x0 + 1) & s.maskU, y1 = (y0 + 1) & s.maskV;
        const std::uint32_t* r0 = s.texels + (y0 << s.shiftU);
        const std::uint32_t* r1 = s.texels + (y1 << s.shiftU);
        // The arguments run from the highest lane to the lowest, so the top left texel lands in
        // the lowest one. This is the order makeTexelBlocks stores, and bilinearTwo relies on it
        // for both variants.
        return _mm_set_epi32(static_cast<int>(r1[x1]), static_cast<int>(r1[x0]), static_cast<int>(r0[x1]),
                             static_cast<int>(r0[x0]));
    }
}

// Two pixels at once, as 8 lanes of 16 bits: blue green red x of the first pixel, then the second.
// Products reach 255 * 256 and sums stay below 65536, so unsigned 16-bit lanes are exact.
template <bool Blocks>
inline __attribute__((always_inline)) __m128i bilinearTwo(const Sampler& s, std::uint32_t u0, std::uint32_t v0,
                                                          std::uint32_t u1, std::uint32_t v1, __m128i mul) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i p = block<Blocks>(s, u0, v0), q = block<Blocks>(s, u1, v1);
    const __m128i wp = weights((u0 >> 8) & 0xFF), wq = weights((u1 >> 8) & 0xFF);
    // Left texels times 256 - fu beside right texels times fu; the two halves summed.
    const __m128i pTop = _mm_mullo_epi16(_mm_unpacklo_epi8(p, zero), wp);
    const __m128i pBottom = _mm_mullo_epi16(_mm_unpackhi_epi8(p, zero), wp);
    const __m128i qTop = _mm_mullo_epi16(_mm_unpacklo_epi8(q, zero), wq);
    const __m128i qBottom = _mm_mullo_epi16(_mm_unpackhi_epi8(q, zero), wq);
    // One unpack gathers the left products of both pixels, the other the right products, so a
    // single add finishes the step along u for p (low half) and q (high half).
    const __m128i top = _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(pTop, qTop), _mm_unpackhi_epi64(pTop, qTop)), 8);
    const __m128i bottom =
        _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(pBottom, qBottom), _mm_unpackhi_epi64(pBottom, qBottom)), 8);
    const __m128i vp = weights((v0 >> 8) & 0xFF), vq = weights((v1 >> 8) & 0xFF);
    // Along v both pixels share a register, so the weights are regrouped: gv has 256 minus the
    // fraction for p, then for q, and fv the fractions themselves.
    const __m128i gv = _mm_unpacklo_epi64(vp, vq), fv = _mm_unpackhi_epi64(vp, vq);
    const __m128i both = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(top, gv), _mm_mullo_epi16(bottom, fv)), 8);
    // The multiply keeps the low 16 bits, which is the whole product for factors up to 256: 255 *
    // 256 = 65280. The shift brings zeros in, so lanes above 32767 are not taken as negative.
    return _mm_srli_epi16(_mm_mullo_epi16(both, mul), 8);
}

template <bool Blocks, class Coords>
void sampleBilinearSse2(const Sampler& s, Coords c, int n, std::uint32_t* out) {
    const short r = static_cast<short>(s.mulR), g = static_cast<short>(s.mulG), b = static_cast<short>(s.mulB);
    // Lanes run blue, green, red, x from the lowest. The 0 for x clears the top byte of each
    // pixel, as modulate does.
    const __m128i mul = _mm_set_epi16(0, r, g, b, 0, r, g, b);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i lo = bilinearTwo<Blocks>(s, c.u(i), c.v(i), c.u(i + 1), c.v(i + 1), mul);
        const __m128i hi = bilinearTwo<Blocks>(s, c.u(i + 2), c.v(i + 2), c.u(i + 3), c.v(i + 3), mul);
        // Every lane is at most 255 by now, so the saturating pack only narrows. It puts the
        // pixels of lo before those of hi.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    }
    // Up to three pixels are left here: a run of 7 goes as 4, then 2, then 1. The 8-byte store
    // writes just two pixels, so nothing past out + n is touched.
    if (i + 2 <= n) {
        const __m128i two = bilinearTwo<Blocks>(s, c.u(i), c.v(i), c.u(i + 1), c.v(i + 1), mul);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(two, two));
        i += 2;
    }
    if (i < n) {
        // The last pixel fills both halves, because asking for pixel i + 1 would read past the end
        // of coordinate arrays.
        const __m128i one = bilinearTwo<Blocks>(s, c.u(i), c.v(i), c.u(i), c.v(i), mul);
        out[i] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(one, one)));
    }
}

// The sampler is taken by value: as a local it cannot alias the output, so its fields stay in
// registers across the stores.
template <class Coords>
void sampleBilinearVector(const Sampler s, Coords c, int n, std::uint32_t* out) {
    // The choice is made once per run, outside the pixel loop. Both variants fetch the same four
    // texels, so the blocks change the speed and not the picture.
    if (s.blocks != nullptr)
        sampleBilinearSse2<true>(s, c, n, out);
    else
        sampleBilinearSse2<false>(s, c, n, out);
}

template <Blend B>
void write8888Sse2(std::uint8_t* row, int x, int y, const std::uint32_t* src, int n) {
    if constexpr (B == Blend::Replace) {
        write8888Portable<B>(row, x, y, src, n);
    } else {
        std::uint8_t* d = row + 4 * x;
        int i = 0;
        for (; i + 4 <= n; i += 4) {
            __m128i* p = reinterpret_cast<__m128i*>(d + 4 * i);
            const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
            // This adds all four bytes of a pixel, the top one too. It equals addSaturate8888 as
            // long as the source's top byte is 0, which holds for what the samplers here produce.
            _mm_storeu_si128(p, _mm_adds_epu8(_mm_loadu_si128(p), s));
        }
        if (i < n) {  // the last few pixels through a buffer, so that nothing past the span is touched
            alignas(16) std::uint32_t dest[4] = {}, source[4] = {};
            const std::size_t bytes = 4 * static_cast<std::size_t>(n - i);
            std::memcpy(dest, d + 4 * i, bytes);
            std::memcpy(source, src + i, bytes);
            const __m128i sum = _mm_adds_epu8(_mm_load_si128(reinterpret_cast<const __m128i*>(dest)),
                                              _mm_load_si128(reinterpret_cast<const __m128i*>(source)));
            _mm_store_si128(reinterpret_cast<__m128i*>(dest), sum);
            std::memcpy(d + 4 * i, dest, bytes);
        }
    }
}

// The Bayer thresholds of row y for 8 pixels starting at a column with x & 3 == phase, as
// added to 8-bit channels before truncating to 5 bits (red, blue) and to 6 bits (green).
struct DitherRows {
    alignas(16) std::uint16_t five[4][4][8];
    alignas(16) std::uint16_t six[4][4][8];
    constexpr DitherRows() : five{}, six{} {
        for (int y = 0; y < 4; ++y)
            for (int phase = 0; phase < 4; ++phase)
                for (int k = 0; k < 8; ++k) {
                    // A phase of 3 reads the pattern's columns 3, 0, 1, 2 and then again. A 5-bit
                    // step covers 8 values and a 6-bit step 4, so green gets half the threshold of
                    // red and blue.
                    five[y][phase][k] = kBayer[y][(phase + k) & 3] >> 1;
                    six[y][phase][k] = kBayer[y][(phase + k) & 3] >> 2;
                }
    }
};
constexpr DitherRows kDitherRows;

// Eight pixels: src holds eight XRGB values, d eight 5-6-5 ones; phase is the first column & 3.
template <Blend B, bool Dither>
inline void block565(std::uint8_t* d, const std::uint32_t* src, int phase, int y) {
    const __m128i byte = _mm_set1_epi32(0xFF);
    const __m128i max5 = _mm_set1_epi16(31), max6 = _mm_set1_epi16(63);
    const __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4));
    const auto channel = [&](int shift) {
        // Values up to 255 pass the signed pack unchanged, and pixel i ends up in lane i.
        return _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(s0, shift), byte),
                               _mm_and_si128(_mm_srli_epi32(s1, shift), byte));
    };
    __m128i r = channel(16), g = channel(8), b = channel(0);
    if constexpr (Dither) {
        const __m128i t5 = _mm_load_si128(reinterpret_cast<const __m128i*>(kDitherRows.five[y & 3][phase]));
        const __m128i t6 = _mm_load_si128(reinterpret_cast<const __m128i*>(kDitherRows.six[y & 3][phase]));
        r = _mm_add_epi16(r, t5);
        g = _mm_add_epi16(g, t6);
        b = _mm_add_epi16(b, t5);
    }
    // Signed minimum is enough, since the shifted values are far below 32768. As in the portable
    // writer, the clamp catches what dithering pushed over the top.
    r = _mm_min_epi16(_mm_srli_epi16(r, 3), max5);
    g = _mm_min_epi16(_mm_srli_epi16(g, 2), max6);
    b = _mm_min_epi16(_mm_srli_epi16(b, 3), max5);
    __m128i* p = reinterpret_cast<__m128i*>(d);
    if constexpr (B == Blend::Add) {
        const __m128i old = _mm_loadu_si128(p);
        // The logical shift leaves red alone in the lane, so it needs no mask; green and blue
        // still have neighbours above them and do.
        r = _mm_min_epi16(_mm_add_epi16(r, _mm_srli_epi16(old, 11)), max5);
        g = _mm_min_epi16(_mm_add_epi16(g, _mm_and_si128(_mm_srli_epi16(old, 5), max6)), max6);
        b = _mm_min_epi16(_mm_add_epi16(b, _mm_and_si128(old, max5)), max5);
    }
    // All eight pixels are written whatever the span needs, so the caller must hand over room for
    // eight.
    _mm_storeu_si128(p, _mm_or_si128(_mm_or_si128(_mm_slli_epi16(r, 11), _mm_slli_epi16(g, 5)), b));
}

template <Blend B, bool Dither>
void write565Sse2(std::uint8_t* row, int x, int y, const std::uint32_t* src, int n) {
    std::uint8_t* d = row + 2 * x;
    int i = 0;
    // Eight is a multiple of the pattern's width, so the phase is the same for every block of a
    // run.
    for (; i + 8 <= n; i += 8) block565<B, Dither>(d + 2 * i, src + i, (x + i) & 3, y);
    if (i < n) {  // the last few pixels through a buffer, so that nothing past the span is touched
        alignas(16) std::uint16_t dest[8] = {};
        alignas(16) std::uint32_t source[8] = {};
        const int left = n - i;
        // The old pixels have to be copied in because adding reads them. The unused lanes are
        // computed from zeros and not copied back.
        std::memcpy(dest, d + 2 * i, 2 * static_cast<std::size_t>(left));
        std::memcpy(source, src + i, 4 * static_cast<std::size_t>(left));
        // The phase comes from the column in the row, not from the buffer, so the pattern carries
        // on from the whole blocks.
        block565<B, Dither>(reinterpret_cast<std::uint8_t*>(dest), source, (x + i) & 3, y);
        std::memcpy(d + 2 * i, dest, 2 * static_cast<std::size_t>(left));
    }
}

WriteFn pickSse2(PixelFormat format, Blend blend, bool dither) {
    if (format == PixelFormat::XRGB8888)
        return blend == Blend::Add ? write8888Sse2<Blend::Add> : write8888Sse2<Blend::Replace>;
    if (blend == Blend::Add) return dither ? write565Sse2<Blend::Add, true> : write565Sse2<Blend::Add, false>;
    return dither ? write565Sse2<Blend::Replace, true> : write565Sse2<Blend::Replace, false>;
}

#endif  // KIT_SSE2

}  // namespace

void sampleBilinearPortable(const Sampler& sampler, const std::uint32_t* u, const std::uint32_t* v, int n,
                            std::uint32_t* out) {
    // Pixel by pixel, and built whether or not SSE2 is there, so it can be set against the vector
    // version.
    for (int i = 0; i < n; ++i) out[i] = bilinearOne(sampler, u[i], v[i]);
}

void sampleBilinear(const Sampler& sampler, const std::uint32_t* u, const std::uint32_t* v, int n,
                    std::uint32_t* out) {
#if defined(KIT_SSE2)
    sampleBilinearVector(sampler, ArrayCoords{u, v}, n, out);
#else
    sampleBilinearPortable(sampler, u, v, n, out);
#endif
}

void sampleBilinearAffine(const Sampler& sampler, std::uint32_t u, std::uint32_t du, std::uint32_t v,
                          std::uint32_t dv, int n, std::uint32_t* out) {
    // The same sampling as with arrays holding u + i * du and v + i * dv, without having to fill
    // them. With dv = 0 the whole run reads the same two texel rows.
    const SteppedCoords c{u, du, v, dv};
#if defined(KIT_SSE2)
    sampleBilinearVector(sampler, c, n, out);
#else
    for (int i = 0; i < n; ++i) out[i] = bilinearOne(sampler, c.u(i), c.v(i));
#endif
}

namespace {

template <class Coords>
void samplePointWith(const Sampler& sampler, Coords c, int n, std::uint32_t* out) {
    for (int i = 0; i < n; ++i) {
        // The nearest texel centre: the coordinates sit half a texel below the texel grid.
        const std::uint32_t x = ((c.u(i) + 0x8000u) >> 16) & sampler.maskU;
        // Adding half and cutting off rounds to the nearest: 1.5 (0x18000) becomes texel 2, while
        // 0x17FFF stays at 1. The sum may wrap: 0xFFFF8000, half a texel below zero, gives texel
        // 0.
        const std::uint32_t y = ((c.v(i) + 0x8000u) >> 16) & sampler.maskV;
        out[i] = modulate(sampler, sampler.texels[(y << sampler.shiftU) + x]);
    }
}

}  // namespace

void samplePoint(const Sampler& sampler, const std::uint32_t* u, const std::uint32_t* v, int n,
                 std::uint32_t* out) {
    samplePointWith(sampler, ArrayCoords{u, v}, n, out);
}

void samplePointAffine(const Sampler& sampler, std::uint32_t u, std::uint32_t du, std::uint32_t v,
                       std::uint32_t dv, int n, std::uint32_t* out) {
    samplePointWith(sampler, SteppedCoords{u, du, v, dv}, n, out);
}

WriteFn selectWriterPortable(PixelFormat format, Blend blend, bool dither) {
    // Gives the portable writer even where SSE2 is present; selectWriter is the one that prefers
    // the vector versions.
    return pickPortable(format, blend, dither);
}

WriteFn selectWriter(PixelFormat format, Blend blend, bool dither) {
#if defined(KIT_SSE2)
    return pickSse2(format, blend, dither);
#else
    return pickPortable(format, blend, dither);
#endif
}

}  // namespace kit::d3d::spans

namespace kit::d3d {

void makeTexelBlocks(const std::uint32_t* texels, int width, int height, std::uint32_t* blocks) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Wraps at the right and bottom edges as the masks do when sampling: with a width of
            // 4, column 3 has column 0 to its right. A width or height of 1 makes a texel its own
            // neighbour.
            const int x1 = (x + 1) % width, y1 = (y + 1) % height;
            std::uint32_t* b = blocks + 4 * (static_cast<std::size_t>(y) * width + x);
            // The sampler loads these four values as one register, so their order is fixed: the
            // upper pair first, left before right.
            b[0] = texels[y * width + x];
            b[1] = texels[y * width + x1];
            b[2] = texels[y1 * width + x];
            b[3] = texels[y1 * width + x1];
        }
}

}  // namespace kit::d3d
