// Triangle setup and the walk over its rows. Vertices are snapped to 1/16 pixel; each edge is a
// half-plane in exact 64-bit integers, and for every row the first and last covered column come
// from an incremental floor division per edge, so spans are exact without testing pixels. A pixel
// whose centre lies on an edge belongs to the triangle when that edge is a top or a left edge, so
// triangles that share an edge never both draw a pixel and never both miss one. Triangles that the
// fused kernels can draw (bilinear, affine, a narrow texture, v the same along each row) go to them,
// and a strip's two triangles go together, so that where their spans meet a row is drawn as one.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "raster/raster.h"
#include "raster/rows.h"
#include "raster/fused.h"
#include "raster/spans.h"

namespace kit::d3d {
namespace {

using rows::ceilDiv;
using rows::floorDiv;
using rows::Plane;
using rows::roundToInt;
using rows::toFixed;

constexpr int kSubBits = 4;
constexpr std::int64_t kSub = 1 << kSubBits;  // sub-pixel steps per pixel
constexpr std::int64_t kHalf = kSub / 2;      // pixel centres
// Beyond this many pixels from the origin the fixed-point products could overflow; the device
// clips to a guard band far inside it.
constexpr float kCoordinateLimit = 1 << 20;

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

bool powerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }
int log2Of(int n) { return std::countr_zero(static_cast<unsigned>(n)); }  // n a power of two

}  // namespace

// Members without initialisers are set before use: the structures are made for every triangle.

// The corners snapped to the sub-pixel grid, clockwise on the screen, and twice the area in
// sub-pixel units.
struct TriangleRasterizer::Corners {
    const ScreenVertex* v[3];
    std::int64_t X[3], Y[3];
    std::int64_t area;
};

struct TriangleRasterizer::Setup {
    bool textured;
    bool affine;
    spans::SampleFn sample;
    spans::AffineSampleFn sampleAffine;
    spans::Sampler sampler;
    Plane s, t;  // texel coordinates (16.16), or their products with 1/w when not affine
    Plane q;     // 1/w
};

// A triangle set up to be walked: its rows, its edges and its texturing.
struct TriangleRasterizer::Prepared {
    std::int64_t rowTop, rowBottom;
    rows::Edges edges;
    Setup setup;
    bool fused;  // bilinear, affine, v the same along every row: the fused kernel draws it
    fused::Triangle constants;
    fused::Rows rows;  // for the fused kernel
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
    if (state_.texture && state_.texture->planes &&
        (state_.magFilter == Filter::Bilinear || state_.minFilter == Filter::Bilinear))
        fused_ = fused::select(state_.target.format, state_.blend, dither);
    // Only untextured spans read the flat colour.
    const std::uint32_t colour = (std::uint32_t{state_.red} << 16) | (std::uint32_t{state_.green} << 8) | state_.blue;
    if (!state_.texture) flat_.fill(colour);
}

// Snaps the corners, culls, and orders them clockwise; false when nothing is to be drawn. (The
// three parts of setUp are inlined into it: each is called from there alone, once per triangle.)
[[gnu::always_inline]] inline bool TriangleRasterizer::snap(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                              Corners* out) const {
    if (state_.clipLeft >= state_.clipRight || state_.clipTop >= state_.clipBottom) return false;
    Corners& k = *out;
    k.v[0] = &a;
    k.v[1] = &b;
    k.v[2] = &c;
    for (int i = 0; i < 3; ++i) {
        if (!(std::fabs(k.v[i]->x) < kCoordinateLimit && std::fabs(k.v[i]->y) < kCoordinateLimit)) return false;
        k.X[i] = roundToInt(k.v[i]->x * static_cast<float>(kSub));
        k.Y[i] = roundToInt(k.v[i]->y * static_cast<float>(kSub));
    }
    // Positive: clockwise as seen on the screen (y grows downwards).
    k.area = (k.X[1] - k.X[0]) * (k.Y[2] - k.Y[0]) - (k.Y[1] - k.Y[0]) * (k.X[2] - k.X[0]);
    if (k.area == 0) return false;
    if (k.area > 0 && state_.cull == Cull::Clockwise) return false;
    if (k.area < 0 && state_.cull == Cull::CounterClockwise) return false;
    if (k.area < 0) {
        std::swap(k.v[1], k.v[2]);
        std::swap(k.X[1], k.X[2]);
        std::swap(k.Y[1], k.Y[2]);
        k.area = -k.area;
    }
    return true;
}

// The rows the triangle covers within the clip rectangle and the edges that bound each row's span;
// false when it covers none.
[[gnu::always_inline]] inline bool TriangleRasterizer::bound(const Corners& k, Prepared* out) const {
    const std::int64_t* X = k.X;
    const std::int64_t* Y = k.Y;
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
    if (rowTop > rowBottom) return false;
    out->rowTop = rowTop;
    out->rowBottom = rowBottom;

    rows::Edges& edges = out->edges;
    edges.lowers = edges.uppers = 0;
    edges.clipLeft = state_.clipLeft;
    edges.clipRight = state_.clipRight - 1;
    for (int i = 0; i < 3; ++i) {
        const std::int64_t dx = dxs[i], dy = dys[i];
        if (dy == 0) continue;
        const std::int64_t bias = dy < 0 ? 0 : 1;  // E >= bias; edges going up are left edges
        const std::int64_t e = dx * (rowTop * kSub + kHalf - Y[i]) - dy * (kHalf - X[i]);  // E at column 0
        if (dy < 0) {
            const std::int64_t d = -dy * kSub;  // px >= ceil((bias - E) / d)
            edges.lower[edges.lowers++].start(bias - e + d - 1, d, -dx * kSub);
        } else {
            const std::int64_t d = dy * kSub;  // px <= floor((E - bias) / d)
            edges.upper[edges.uppers++].start(e - bias, d, dx * kSub);
        }
    }
    return true;
}

// How the triangle is textured: the texture coordinates as planes over the screen, the filter, the
// sampler, and whether the fused kernel draws it.
[[gnu::always_inline]] inline void TriangleRasterizer::texture(const Corners& k, Prepared* out) const {
    Setup& setup = out->setup;
    out->fused = false;
    setup.textured = false;
    const RasterTexture* tex = state_.texture;
    if (!tex) return;
    setup.textured = true;
    Triangle tri;
    for (int i = 0; i < 3; ++i) {
        tri.x[i] = static_cast<double>(k.X[i]) / kSub;
        tri.y[i] = static_cast<double>(k.Y[i]) / kSub;
    }
    tri.det = static_cast<double>(k.area) / (kSub * kSub);
    const ScreenVertex* const* v = k.v;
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
    const double uvArea =
        std::fabs((v[1]->u - v[0]->u) * (v[2]->v - v[0]->v) - (v[2]->u - v[0]->u) * (v[1]->v - v[0]->v));
    const Filter filter = uvArea * w * h > tri.det ? state_.minFilter : state_.magFilter;
    const bool bilinear = filter == Filter::Bilinear;
    setup.sample = bilinear ? spans::sampleBilinear : spans::samplePoint;
    setup.sampleAffine = bilinear ? spans::sampleBilinearAffine : spans::samplePointAffine;
    spans::Sampler& sampler = setup.sampler;
    sampler.texels = tex->texels;
    sampler.blocks = tex->blocks;
    sampler.maskU = static_cast<std::uint32_t>(tex->width - 1);
    sampler.maskV = static_cast<std::uint32_t>(tex->height - 1);
    sampler.shiftU = log2Of(tex->width);
    sampler.mulR = static_cast<std::uint16_t>(state_.red + 1);
    sampler.mulG = static_cast<std::uint16_t>(state_.green + 1);
    sampler.mulB = static_cast<std::uint16_t>(state_.blue + 1);
    if (!fused_ || !bilinear || !setup.affine || toFixed(setup.t.dx) != 0) return;
    out->fused = true;
    out->constants = {sampler.mulR, sampler.mulG, sampler.mulB, toFixed(setup.s.dx)};
    fused::Rows& rows = out->rows;
    rows.edges = &out->edges;
    rows.rowTop = static_cast<int>(out->rowTop);
    rows.rowBottom = static_cast<int>(out->rowBottom);
    rows.pixels = state_.target.pixels;
    rows.pitch = state_.target.pitch;
    rows.clipLeft = state_.clipLeft;
    rows.clipRight = state_.clipRight;
    rows.s = setup.s;
    rows.t = setup.t;
    rows.planes = tex->planes;
    rows.maskV = sampler.maskV;
    rows.triangle = &out->constants;
}

bool TriangleRasterizer::setUp(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                               Prepared* out) const {
    Corners corners;
    if (!snap(a, b, c, &corners) || !bound(corners, out)) return false;
    texture(corners, out);
    return true;
}

void TriangleRasterizer::walk(Prepared& p) {
    if (p.fused) {
        fused_->one(p.rows);
        return;
    }
    for (std::int64_t row = p.rowTop; row <= p.rowBottom; ++row) {
        std::int64_t left, right;
        p.edges.next(&left, &right);
        if (left <= right) drawSpan(p.setup, static_cast<int>(row), static_cast<int>(left), static_cast<int>(right));
    }
}

void TriangleRasterizer::draw(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c) {
    Prepared p;
    if (setUp(a, b, c, &p)) walk(p);
}

void TriangleRasterizer::drawPair(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                                  const ScreenVertex& d) {
    Prepared first, second;
    const bool one = setUp(a, b, c, &first);
    const bool two = setUp(c, b, d, &second);
    if (one && two && first.fused && second.fused) {
        fused_->pair(first.rows, second.rows);
        return;
    }
    if (one) walk(first);
    if (two) walk(second);
}

void TriangleRasterizer::drawSpan(const Setup& setup, int y, int x0, int x1) {
    std::uint8_t* row = state_.target.pixels + static_cast<std::ptrdiff_t>(y) * state_.target.pitch;
    if (!setup.textured) {
        for (int x = x0; x <= x1; x += spans::kRun) write_(row, x, y, flat_.data(), std::min(spans::kRun, x1 - x + 1));
        return;
    }
    spans::Run runTexels;
    std::uint32_t* texels = runTexels.data();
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
    spans::Run u, v;
    double sq = setup.s.at(cx, cy), tq = setup.t.at(cx, cy), q = setup.q.at(cx, cy);
    for (int x = x0; x <= x1; x += spans::kRun) {
        const int n = std::min(spans::kRun, x1 - x + 1);
        for (int k = 0; k < n; ++k, sq += setup.s.dx, tq += setup.t.dx, q += setup.q.dx) {
            const double w = q != 0.0 ? 1.0 / q : 0.0;
            u[k] = toFixed(sq * w);
            v[k] = toFixed(tq * w);
        }
        setup.sample(setup.sampler, u.data(), v.data(), n, texels);
        write_(row, x, y, texels, n);
    }
}

}  // namespace kit::d3d
