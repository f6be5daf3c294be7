// Triangle setup and the walk over its rows. Vertices are snapped to 1/16 pixel; each edge is a
// half-plane in exact 64-bit integers, and for every row the first and last covered column come
// from an incremental floor division per edge, so spans are exact without testing pixels. A pixel
// whose centre lies on an edge belongs to the triangle when that edge is a top or a left edge, so
// triangles that share an edge never both draw a pixel and never both miss one.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "d3d/raster.h"
#include "d3d/raster_spans.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kit::d3d {
namespace {

constexpr int kSubBits = 4;
constexpr std::int64_t kSub = 1 << kSubBits;  // sub-pixel steps per pixel
constexpr std::int64_t kHalf = kSub / 2;      // pixel centres
// Beyond this many pixels from the origin the fixed-point products could overflow; the device
// clips to a guard band far inside it.
constexpr float kCoordinateLimit = 1 << 20;

std::int64_t floorDiv(std::int64_t n, std::int64_t d) {  // d > 0
    std::int64_t q = n / d;
    if ((n % d) != 0 && n < 0) --q;
    return q;
}
std::int64_t ceilDiv(std::int64_t n, std::int64_t d) { return -floorDiv(-n, d); }

// floor(N / D) while N grows by a constant each row: one division at the start, then adds.
struct Walker {
    std::int64_t q = 0, r = 0, d = 1, dq = 0, dr = 0;
    void start(std::int64_t n, std::int64_t den, std::int64_t dn) {
        d = den;
        q = floorDiv(n, d);
        r = n - q * d;
        dq = floorDiv(dn, d);
        dr = dn - dq * d;
    }
    void step() {
        q += dq;
        r += dr;
        if (r >= d) {
            r -= d;
            ++q;
        }
    }
};

// A value that varies linearly over the screen: base + dx * x + dy * y at pixel-centre coordinates.
struct Plane {
    double base = 0, dx = 0, dy = 0;
    double at(double x, double y) const { return base + dx * x + dy * y; }
};

struct Triangle {
    double x[3], y[3];
    double det;  // twice the area, positive
    Plane plane(double a0, double a1, double a2) const {
        Plane p;
        p.dx = ((a1 - a0) * (y[2] - y[0]) - (a2 - a0) * (y[1] - y[0])) / det;
        p.dy = ((a2 - a0) * (x[1] - x[0]) - (a1 - a0) * (x[2] - x[0])) / det;
        p.base = a0 - p.dx * x[0] - p.dy * y[0];
        return p;
    }
};

// Rounds to the nearest integer (ties to even) without a library call where SSE2 exists.
inline std::int64_t roundToInt(double v) {
#if defined(__SSE2__)
    return _mm_cvtsd_si64(_mm_set_sd(v));
#else
    return std::llrint(v);
#endif
}

// A 16.16 coordinate modulo 2^32 (wrap addressing works on the low bits only).
std::uint32_t toFixed(double v) {
    if (!(v == v)) return 0;
    v = std::clamp(v, -4.0e15, 4.0e15);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(roundToInt(v)));
}

bool powerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }
int log2Of(int n) {
    int s = 0;
    while ((1 << s) < n) ++s;
    return s;
}

}  // namespace

struct TriangleRasterizer::Setup {
    bool textured = false;
    bool affine = true;
    spans::SampleFn sample = nullptr;
    spans::AffineSampleFn sampleAffine = nullptr;
    spans::Sampler sampler;
    Plane s, t;  // texel coordinates (16.16), or their products with 1/w when not affine
    Plane q;     // 1/w
};

TriangleRasterizer::TriangleRasterizer(const RasterState& state) : state_(state) {
    state_.clipLeft = std::max(state_.clipLeft, 0);
    state_.clipTop = std::max(state_.clipTop, 0);
    state_.clipRight = std::min(state_.clipRight, state_.target.width);
    state_.clipBottom = std::min(state_.clipBottom, state_.target.height);
    if (!state_.target.pixels) state_.clipRight = state_.clipLeft;
    const RasterTexture* t = state_.texture;
    if (t && (!t->texels || !powerOfTwo(t->width) || !powerOfTwo(t->height) || t->width > kMaxTextureSize ||
              t->height > kMaxTextureSize))
        state_.texture = nullptr;
    const bool dither = state_.dither && state_.target.format == PixelFormat::RGB565;
    write_ = spans::selectWriter(state_.target.format, state_.blend, dither);
    const std::uint32_t colour = (std::uint32_t{state_.red} << 16) | (std::uint32_t{state_.green} << 8) | state_.blue;
    std::fill(std::begin(flat_), std::end(flat_), colour);
}

void TriangleRasterizer::draw(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c) {
    if (state_.clipLeft >= state_.clipRight || state_.clipTop >= state_.clipBottom) return;
    const ScreenVertex* v[3] = {&a, &b, &c};
    std::int64_t X[3], Y[3];
    for (int i = 0; i < 3; ++i) {
        if (!(std::fabs(v[i]->x) < kCoordinateLimit && std::fabs(v[i]->y) < kCoordinateLimit)) return;
        X[i] = roundToInt(v[i]->x * static_cast<float>(kSub));
        Y[i] = roundToInt(v[i]->y * static_cast<float>(kSub));
    }
    // Positive: clockwise as seen on the screen (y grows downwards).
    std::int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
    if (area == 0) return;
    if (area > 0 && state_.cull == Cull::Clockwise) return;
    if (area < 0 && state_.cull == Cull::CounterClockwise) return;
    if (area < 0) {
        std::swap(v[1], v[2]);
        std::swap(X[1], X[2]);
        std::swap(Y[1], Y[2]);
        area = -area;
    }

    std::int64_t rowTop = ceilDiv(std::min({Y[0], Y[1], Y[2]}) - kHalf, kSub);
    std::int64_t rowBottom = floorDiv(std::max({Y[0], Y[1], Y[2]}) - kHalf, kSub);

    // Inside is where every edge function E = dx * (py - ay) - dy * (px - ax) is positive, or zero
    // on a top or left edge. Along a row E changes by -dy * kSub per pixel, so an edge going up
    // (dy < 0) bounds the span on the left and one going down bounds it on the right; a
    // horizontal edge bounds the rows instead.
    std::int64_t dxs[3], dys[3];
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        dxs[i] = X[j] - X[i];
        dys[i] = Y[j] - Y[i];
        if (dys[i] != 0) continue;
        if (dxs[i] > 0)  // a top edge: its own row is inside
            rowTop = std::max(rowTop, ceilDiv(Y[i] - kHalf, kSub));
        else
            rowBottom = std::min(rowBottom, floorDiv(Y[i] - 1 - kHalf, kSub));
    }
    rowTop = std::max<std::int64_t>(rowTop, state_.clipTop);
    rowBottom = std::min<std::int64_t>(rowBottom, state_.clipBottom - 1);
    if (rowTop > rowBottom) return;

    Walker lower[3], upper[3];
    int lowers = 0, uppers = 0;
    for (int i = 0; i < 3; ++i) {
        const std::int64_t dx = dxs[i], dy = dys[i];
        if (dy == 0) continue;
        const std::int64_t bias = dy < 0 ? 0 : 1;  // E >= bias; edges going up are left edges
        const std::int64_t e = dx * (rowTop * kSub + kHalf - Y[i]) - dy * (kHalf - X[i]);  // E at column 0
        if (dy < 0) {
            const std::int64_t d = -dy * kSub;  // px >= ceil((bias - E) / d)
            lower[lowers++].start(bias - e + d - 1, d, -dx * kSub);
        } else {
            const std::int64_t d = dy * kSub;  // px <= floor((E - bias) / d)
            upper[uppers++].start(e - bias, d, dx * kSub);
        }
    }

    Setup setup;
    if (const RasterTexture* tex = state_.texture) {
        setup.textured = true;
        Triangle tri;
        for (int i = 0; i < 3; ++i) {
            tri.x[i] = static_cast<double>(X[i]) / kSub;
            tri.y[i] = static_cast<double>(Y[i]) / kSub;
        }
        tri.det = static_cast<double>(area) / (kSub * kSub);
        const double w = tex->width, h = tex->height;
        double s[3], t[3];
        for (int i = 0; i < 3; ++i) {
            s[i] = (v[i]->u * w - 0.5) * 65536.0;
            t[i] = (v[i]->v * h - 0.5) * 65536.0;
        }
        setup.affine = v[0]->invW == v[1]->invW && v[1]->invW == v[2]->invW;
        if (setup.affine) {
            setup.s = tri.plane(s[0], s[1], s[2]);
            setup.t = tri.plane(t[0], t[1], t[2]);
        } else {
            const double q[3] = {v[0]->invW, v[1]->invW, v[2]->invW};
            setup.s = tri.plane(s[0] * q[0], s[1] * q[1], s[2] * q[2]);
            setup.t = tri.plane(t[0] * q[0], t[1] * q[1], t[2] * q[2]);
            setup.q = tri.plane(q[0], q[1], q[2]);
        }
        // More than one texel per pixel (by area) is minification.
        const double uvArea = std::fabs((v[1]->u - v[0]->u) * (v[2]->v - v[0]->v) -
                                        (v[2]->u - v[0]->u) * (v[1]->v - v[0]->v));
        const Filter filter = uvArea * w * h > tri.det ? state_.minFilter : state_.magFilter;
        const bool bilinear = filter == Filter::Bilinear;
        setup.sample = bilinear ? spans::sampleBilinear : spans::samplePoint;
        setup.sampleAffine = bilinear ? spans::sampleBilinearAffine : spans::samplePointAffine;
        setup.sampler.texels = tex->texels;
        setup.sampler.blocks = tex->blocks;
        setup.sampler.maskU = static_cast<std::uint32_t>(tex->width - 1);
        setup.sampler.maskV = static_cast<std::uint32_t>(tex->height - 1);
        setup.sampler.shiftU = log2Of(tex->width);
        setup.sampler.mulR = static_cast<std::uint16_t>(state_.red + 1);
        setup.sampler.mulG = static_cast<std::uint16_t>(state_.green + 1);
        setup.sampler.mulB = static_cast<std::uint16_t>(state_.blue + 1);
    }

    for (std::int64_t row = rowTop; row <= rowBottom; ++row) {
        std::int64_t left = state_.clipLeft, right = state_.clipRight - 1;
        for (int k = 0; k < lowers; ++k) {
            left = std::max(left, lower[k].q);
            lower[k].step();
        }
        for (int k = 0; k < uppers; ++k) {
            right = std::min(right, upper[k].q);
            upper[k].step();
        }
        if (left <= right) drawSpan(setup, static_cast<int>(row), static_cast<int>(left), static_cast<int>(right));
    }
}

void TriangleRasterizer::drawSpan(const Setup& setup, int y, int x0, int x1) {
    std::uint8_t* row = state_.target.pixels + static_cast<std::ptrdiff_t>(y) * state_.target.pitch;
    if (!setup.textured) {
        for (int x = x0; x <= x1; x += spans::kRun) write_(row, x, y, flat_, std::min(spans::kRun, x1 - x + 1));
        return;
    }
    std::uint32_t texels[spans::kRun];
    const double cx = x0 + 0.5, cy = y + 0.5;
    if (setup.affine) {
        std::uint32_t s = toFixed(setup.s.at(cx, cy)), t = toFixed(setup.t.at(cx, cy));
        const std::uint32_t ds = toFixed(setup.s.dx), dt = toFixed(setup.t.dx);
        for (int x = x0; x <= x1; x += spans::kRun) {
            const int n = std::min(spans::kRun, x1 - x + 1);
            setup.sampleAffine(setup.sampler, s, ds, t, dt, n, texels);
            write_(row, x, y, texels, n);
            s += static_cast<std::uint32_t>(n) * ds;
            t += static_cast<std::uint32_t>(n) * dt;
        }
        return;
    }
    std::uint32_t u[spans::kRun], v[spans::kRun];
    double sq = setup.s.at(cx, cy), tq = setup.t.at(cx, cy), q = setup.q.at(cx, cy);
    for (int x = x0; x <= x1; x += spans::kRun) {
        const int n = std::min(spans::kRun, x1 - x + 1);
        for (int k = 0; k < n; ++k, sq += setup.s.dx, tq += setup.t.dx, q += setup.q.dx) {
            const double w = q != 0.0 ? 1.0 / q : 0.0;
            u[k] = toFixed(sq * w);
            v[k] = toFixed(tq * w);
        }
        setup.sample(setup.sampler, u, v, n, texels);
        write_(row, x, y, texels, n);
    }
}

}  // namespace kit::d3d
