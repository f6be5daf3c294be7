// The present's row kernels: where a row of the frame changed since the last present (a vector at a
// time from each end, in AVX2, SSE2 or plain bytes by the processor) and 5-6-5 rows widened to XRGB.
// Kept apart from the present's strategies (sdl_present.cpp), which call them a row at a time.
#include <bit>
#include <cstdint>
#include <cstring>

#include "backend/sdl/sdl_internal.h"
#include "cpu.h"

#if defined(KIT_SSE2)
#include <emmintrin.h>
#endif
#if defined(KIT_X86_VECTORS)
#include <immintrin.h>
#endif

// A present compares every row of the frame with the one before (about half the rows of the intro's
// frames stand still), so the comparison goes a vector at a time from each end of the row: the bytes
// between the first and the last difference are never read.
namespace kit::sdl::rowdiff {

struct Portable {
    static constexpr std::size_t kBytes = 8;
    static constexpr std::uint32_t kAll = 0xFF;
    static std::uint32_t same(const std::uint8_t* a, const std::uint8_t* b) {
        std::uint32_t bits = 0;
        for (int i = 0; i < 8; ++i) bits |= std::uint32_t(a[i] == b[i]) << i;
        return bits;
    }
    static bool sameFour(const std::uint8_t* a, const std::uint8_t* b) { return std::memcmp(a, b, 32) == 0; }
};
namespace portable {
#include "backend/sdl/sdl_row_diff.h"
}
State::Span changedBytesPortable(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    return portable::changedBytes<Portable>(a, b, n);
}

#if defined(KIT_SSE2)
struct Sse2 {
    static constexpr std::size_t kBytes = 16;
    static constexpr std::uint32_t kAll = 0xFFFF;
    static __m128i equal(const std::uint8_t* a, const std::uint8_t* b) {
        return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)), _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)));
    }
    static std::uint32_t same(const std::uint8_t* a, const std::uint8_t* b) { return std::uint32_t(_mm_movemask_epi8(equal(a, b))); }
    static bool sameFour(const std::uint8_t* a, const std::uint8_t* b) {
        const __m128i all = _mm_and_si128(_mm_and_si128(equal(a, b), equal(a + 16, b + 16)), _mm_and_si128(equal(a + 32, b + 32), equal(a + 48, b + 48)));
        return _mm_movemask_epi8(all) == 0xFFFF;
    }
};
namespace sse2 {
#include "backend/sdl/sdl_row_diff.h"
}
State::Span changedBytesSse2(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    return sse2::changedBytes<Sse2>(a, b, n);
}
#endif

}  // namespace kit::sdl::rowdiff

#if defined(KIT_X86_VECTORS)
KIT_TARGET_BEGIN("avx2")
namespace kit::sdl::rowdiff {
struct Avx2 {
    static constexpr std::size_t kBytes = 32;
    static constexpr std::uint32_t kAll = 0xFFFFFFFF;
    static __m256i equal(const std::uint8_t* a, const std::uint8_t* b) {
        return _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a)), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)));
    }
    static std::uint32_t same(const std::uint8_t* a, const std::uint8_t* b) { return std::uint32_t(_mm256_movemask_epi8(equal(a, b))); }
    static bool sameFour(const std::uint8_t* a, const std::uint8_t* b) {
        const __m256i all = _mm256_and_si256(_mm256_and_si256(equal(a, b), equal(a + 32, b + 32)), _mm256_and_si256(equal(a + 64, b + 64), equal(a + 96, b + 96)));
        return std::uint32_t(_mm256_movemask_epi8(all)) == 0xFFFFFFFF;
    }
};
namespace avx2 {
#include "backend/sdl/sdl_row_diff.h"
}
State::Span changedBytesAvx2(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    return avx2::changedBytes<Avx2>(a, b, n);
}
}  // namespace kit::sdl::rowdiff
KIT_TARGET_END
#endif


namespace kit::sdl {

void widenRow(const std::uint8_t* from, std::uint8_t* to, int width) {
    int x = 0;
#if defined(KIT_SSE2)
    // Eight pixels a step, each channel widened in its own 16-bit lane as rgb565ToXrgb does; the
    // lanes then interleave into XRGB (green and blue below, red above).
    const __m128i five = _mm_set1_epi16(0x1F), six = _mm_set1_epi16(0x3F);
    for (; x + 8 <= width; x += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 2 * x));
        const __m128i r = _mm_and_si128(_mm_srli_epi16(v, 11), five);
        const __m128i g = _mm_and_si128(_mm_srli_epi16(v, 5), six);
        const __m128i b = _mm_and_si128(v, five);
        const __m128i r8 = _mm_or_si128(_mm_slli_epi16(r, 3), _mm_srli_epi16(r, 2));
        const __m128i g8 = _mm_or_si128(_mm_slli_epi16(g, 2), _mm_srli_epi16(g, 4));
        const __m128i b8 = _mm_or_si128(_mm_slli_epi16(b, 3), _mm_srli_epi16(b, 2));
        const __m128i gb = _mm_or_si128(_mm_slli_epi16(g8, 8), b8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4 * x), _mm_unpacklo_epi16(gb, r8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4 * x + 16), _mm_unpackhi_epi16(gb, r8));
    }
#endif
    for (; x < width; ++x) {
        std::uint16_t v;
        std::memcpy(&v, from + 2 * x, 2);
        const std::uint32_t p = rgb565ToXrgb(v);
        std::memcpy(to + 4 * x, &p, 4);
    }
}

State::Span changedSpan(const std::uint8_t* before, const std::uint8_t* now, int width, int pixelBytes) {
    using Search = State::Span (*)(const std::uint8_t*, const std::uint8_t*, std::size_t);
    [[maybe_unused]] const cpu::Vectors level = cpu::allowed();
    Search search = rowdiff::changedBytesPortable;
#if defined(KIT_SSE2)
    if (level >= cpu::Vectors::Sse2) search = rowdiff::changedBytesSse2;
#endif
#if defined(KIT_X86_VECTORS)
    if (level >= cpu::Vectors::Avx2) search = rowdiff::changedBytesAvx2;
#endif
    const State::Span bytes = search(before, now, std::size_t(width) * std::size_t(pixelBytes));
    if (bytes.begin >= bytes.end) return {};
    return {bytes.begin / pixelBytes, (bytes.end + pixelBytes - 1) / pixelBytes};
}

}  // namespace kit::sdl
