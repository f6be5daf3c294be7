// A triangle's rows as the rasterizer walks them: the covered columns of each row from its edges
// (exact integer floor divisions stepped row by row), and the texture coordinates as planes over
// the screen, turned into 16.16 fixed point at a span's first pixel. Shared by the general span
// path and the fused kernels, so that both find the same spans and the same coordinates.
#pragma once
#include "cpu.h"
#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(KIT_SSE2)
#include <emmintrin.h>
#endif

namespace kit::d3d::rows {

inline std::int64_t floorDiv(std::int64_t n, std::int64_t d) {  // d > 0
    std::int64_t q = n / d;
    if ((n % d) != 0 && n < 0) --q;
    return q;
}
inline std::int64_t ceilDiv(std::int64_t n, std::int64_t d) { return -floorDiv(-n, d); }

// floor(N / D) while N grows by a constant each row: one division at the start, then adds.
struct Walker {
    std::int64_t q, r, d, dq, dr;  // set by start (left uninitialised: they are made per triangle)
    void start(std::int64_t n, std::int64_t den, std::int64_t dn) {
        d = den;
        q = floorDiv(n, d);
        r = n - q * d;
        dq = floorDiv(dn, d);
        dr = dn - dq * d;
    }
    // Without a branch: whether a row carries follows the edge's slope, which no predictor learns.
    void step() {
        r += dr;
        const std::int64_t carry = r >= d ? 1 : 0;
        q += dq + carry;
        r -= d & -carry;
    }
};

// The edges that bound a triangle's spans: left ones (the span starts at or after their column)
// and right ones (it ends at or before theirs), within the clip rectangle's columns.
struct Edges {
    Walker lower[3], upper[3];
    int lowers = 0, uppers = 0;
    std::int64_t clipLeft = 0, clipRight = 0;  // right inclusive

    // The current row's first and last column (empty when left > right); then on to the next row.
    void next(std::int64_t* left, std::int64_t* right) {
        std::int64_t l = clipLeft, r = clipRight;
        for (int k = 0; k < lowers; ++k) {
            l = std::max(l, lower[k].q);
            lower[k].step();
        }
        for (int k = 0; k < uppers; ++k) {
            r = std::min(r, upper[k].q);
            upper[k].step();
        }
        *left = l;
        *right = r;
    }
};

// A value that varies linearly over the screen: base + dx * x + dy * y at pixel-centre coordinates.
struct Plane {
    double base, dx, dy;
    double at(double x, double y) const { return base + dx * x + dy * y; }
};

// Rounds to the nearest integer (ties to even) without a library call where SSE2 exists.
inline std::int64_t roundToInt(double v) {
#if defined(KIT_SSE2)
    return _mm_cvtsd_si64(_mm_set_sd(v));
#else
    return std::llrint(v);
#endif
}

// A 16.16 coordinate modulo 2^32 (wrap addressing works on the low bits only); NaN gives 0.
inline std::uint32_t toFixed(double v) {
#if defined(KIT_SSE2)
    // Without branches: max and min hand a NaN on (it is their second operand), and its
    // conversion, 1 << 63, has 0 in its low 32 bits.
    const __m128d clamped = _mm_min_sd(_mm_set_sd(4.0e15), _mm_max_sd(_mm_set_sd(-4.0e15), _mm_set_sd(v)));
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(_mm_cvtsd_si64(clamped)));
#else
    if (!(v == v)) return 0;
    v = std::clamp(v, -4.0e15, 4.0e15);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(roundToInt(v)));
#endif
}

}  // namespace kit::d3d::rows
