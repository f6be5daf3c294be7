// The blits' AVX2 vector operations: the lane-width type of blit_rows.h's walk, 16 or 8 pixels a
// vector; rows shorter than that go by SSE2.
#include "cpu.h"

#if defined(KIT_X86_VECTORS)
// Everything the rows use from outside is included before the target pragma, so that only the
// rows themselves are compiled for AVX2.
#include <immintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

KIT_TARGET_BEGIN("avx2")
#include "ddraw/blit_rows.h"
#include "ddraw/blit_sse2.h"

namespace kit::dd {
namespace {

struct Avx2 {
    using Vec = __m256i;
    static constexpr int kBytes = 32;
    static constexpr int kAll = -1;

    static Vec load(const void* p) { return _mm256_loadu_si256(static_cast<const Vec*>(p)); }
    static void store(void* p, Vec v) { _mm256_storeu_si256(static_cast<Vec*>(p), v); }
    static Vec splat(std::uint16_t v) { return _mm256_set1_epi16(static_cast<short>(v)); }
    static Vec splat(std::uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
    static Vec keyLanes(Vec v, Vec key, Vec, std::uint16_t) { return _mm256_cmpeq_epi16(v, key); }
    static Vec keyLanes(Vec v, Vec key, Vec mask, std::uint32_t) {
        return _mm256_cmpeq_epi32(_mm256_and_si256(v, mask), key);
    }
    static int bits(Vec v) { return _mm256_movemask_epi8(v); }
    static bool none(Vec v) { return _mm256_testz_si256(v, v); }
    static Vec zero() { return _mm256_setzero_si256(); }
    static Vec either(Vec a, Vec b) { return _mm256_or_si256(a, b); }
    static Vec merge(Vec isKey, Vec dest, Vec src) { return _mm256_blendv_epi8(src, dest, isKey); }

    // Unpacking works within 128-bit halves: the halves are put back in order afterwards.
    template <class T>
    static void twice(Vec v, Vec& low, Vec& high) {
        const Vec a = sizeof(T) == 2 ? _mm256_unpacklo_epi16(v, v) : _mm256_unpacklo_epi32(v, v);
        const Vec b = sizeof(T) == 2 ? _mm256_unpackhi_epi16(v, v) : _mm256_unpackhi_epi32(v, v);
        low = _mm256_permute2x128_si256(a, b, 0x20);
        high = _mm256_permute2x128_si256(a, b, 0x31);
    }
    template <class T>
    static bool shortRow(T* dest, const T* src, int width, T key) {
        return keyedRow<Sse2>(dest, src, width, key);
    }
};

}  // namespace

template <class T>
VectorRows<T> avx2Rows() {
    return {keyedRow<Avx2, T>, doubledRow<Avx2, T>};
}
template VectorRows<std::uint16_t> avx2Rows();
template VectorRows<std::uint32_t> avx2Rows();

}  // namespace kit::dd
KIT_TARGET_END

#endif
