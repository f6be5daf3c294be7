// The blits' SSE2 vector operations: the lane-width type of blit_rows.h's walk and scanners, 8 or 4
// pixels a vector. Included after blit_rows.h by blit.cpp and by the AVX2 file (whose short rows go
// 16 bytes at a time).
#pragma once
#include "cpu.h"

#ifdef KIT_SSE2
#include <emmintrin.h>

#include <cstdint>

#include "ddraw/blit_rows.h"

namespace kit::dd {
namespace {

struct Sse2 {
    using Vec = __m128i;
    static constexpr int kBytes = 16;
    static constexpr int kAll = 0xFFFF;

    static Vec load(const void* p) { return _mm_loadu_si128(static_cast<const Vec*>(p)); }
    static void store(void* p, Vec v) { _mm_storeu_si128(static_cast<Vec*>(p), v); }
    static Vec splat(std::uint16_t v) { return _mm_set1_epi16(static_cast<short>(v)); }
    static Vec splat(std::uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
    static Vec keyLanes(Vec v, Vec key, Vec, std::uint16_t) { return _mm_cmpeq_epi16(v, key); }
    static Vec keyLanes(Vec v, Vec key, Vec mask, std::uint32_t) { return _mm_cmpeq_epi32(_mm_and_si128(v, mask), key); }
    static int bits(Vec v) { return _mm_movemask_epi8(v); }
    static bool none(Vec v) { return bits(v) == 0; }
    static Vec zero() { return _mm_setzero_si128(); }
    static Vec either(Vec a, Vec b) { return _mm_or_si128(a, b); }
    static Vec merge(Vec isKey, Vec dest, Vec src) {
        return _mm_or_si128(_mm_and_si128(isKey, dest), _mm_andnot_si128(isKey, src));
    }
    template <class T>
    static void twice(Vec v, Vec& low, Vec& high) {
        low = sizeof(T) == 2 ? _mm_unpacklo_epi16(v, v) : _mm_unpacklo_epi32(v, v);
        high = sizeof(T) == 2 ? _mm_unpackhi_epi16(v, v) : _mm_unpackhi_epi32(v, v);
    }
    template <class T>
    static bool shortRow(T* dest, const T* src, int width, T key) {
        return keyedRuns<T, VectorScan<Sse2>>(dest, src, width, key);
    }
};

using Sse2Scan = VectorScan<Sse2>;

}  // namespace
}  // namespace kit::dd

#endif  // KIT_SSE2
