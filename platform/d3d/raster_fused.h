// What the fused kernels of each instruction set share: the dither pattern, and the walk that gives
// a triangle's span in a row with its texture coordinates at the first pixel.
#pragma once
#include <cstdint>

#include "d3d/raster_rows.h"
#include "d3d/raster_spans.h"

namespace kit::d3d::spans::fused {

constexpr std::uint8_t kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// A triangle's span in one row: its columns, u and v at the first one.
struct RowSpan {
    std::int64_t left, right;
    std::uint32_t u, v;
    bool present;
};

// The span of row y, stepping the triangle's edges (rows outside the triangle give none).
[[gnu::always_inline]] inline RowSpan rowSpan(FusedRows& r, int y) {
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

// The kernels of one instruction set; none where the build has no such code.
FusedFns avx2Kernels(PixelFormat format, Blend blend, bool dither);
FusedFns avx512Kernels(PixelFormat format, Blend blend, bool dither);

}  // namespace kit::d3d::spans::fused
