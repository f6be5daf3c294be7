// Transform, triangle assembly, homogeneous clipping and projection.
#include "cpu.h"
#include "d3d/geometry.h"

#include <cstring>
#include <utility>

#if defined(KIT_SSE2)
#include <xmmintrin.h>
#endif

namespace kit::d3d {
namespace {

// Clip-space x and y may reach this many times w before a triangle is cut, so that partly
// visible triangles are rarely clipped yet screen coordinates stay small for the fixed point.
constexpr float kGuardBand = 8.0f;
// The smallest w let through to project, which keeps its division away from zero and 1/w at about
// a million or less.
constexpr float kMinW = 1e-6f;

// A vertex after the matrix and before the divide by w. Its plane bits are worked out once, in
// transform, so a vertex shared by neighbouring triangles of a strip or fan is not tested again.
struct ClipVertex {
    float x, y, z, w;
    float u, v;
    unsigned outside;  // one bit per plane the vertex lies beyond
};

// Must match the cases of distance, whose default is plane 6. The outcode bits and the clipper's
// buffer size follow from it.
constexpr int kPlanes = 7;

// Signed distance to each clipping plane, non-negative inside.
inline float distance(const ClipVertex& c, int plane) {
    // Each distance changes linearly along an edge, and clipAndDraw relies on this to find where
    // the edge crosses the plane.
    switch (plane) {
        case 0: return c.z;                      // near
        case 1: return c.w - c.z;                // far
        case 2: return c.x + kGuardBand * c.w;   // left
        case 3: return kGuardBand * c.w - c.x;   // right
        case 4: return c.y + kGuardBand * c.w;   // bottom
        case 5: return kGuardBand * c.w - c.y;   // top
        default: return c.w - kMinW;             // in front of the eye
    }
}

// A vertex exactly on a plane counts as inside. For x = 10, y = 0, z = 0.5, w = 1 only plane 3
// gives a negative distance, 8 - 10 = -2, so the result is 8.
inline unsigned outcode(const ClipVertex& c) {
    unsigned bits = 0;
    for (int p = 0; p < kPlanes; ++p)
        if (distance(c, p) < 0.0f) bits |= 1u << p;
    return bits;
}

// The position is a row vector with an implied w of 1, so the matrix's fourth row is the
// translation. The outcode comes last because it reads the finished x, y, z and w.
inline ClipVertex transform(const D3DMATRIX& m, const D3DVERTEX& v) {
    ClipVertex c;
    c.x = v.x * m._11 + v.y * m._21 + v.z * m._31 + m._41;
    c.y = v.x * m._12 + v.y * m._22 + v.z * m._32 + m._42;
    c.z = v.x * m._13 + v.y * m._23 + v.z * m._33 + m._43;
    c.w = v.x * m._14 + v.y * m._24 + v.z * m._34 + m._44;
    c.u = v.tu;
    c.v = v.tv;
    c.outside = outcode(c);
    return c;
}

// Needs w above zero, which an outcode of zero or a pass through the clipper provides. Y is
// flipped because screen rows run downwards. In a 640 by 480 view at the origin, x = 1, y = 1, w =
// 2 lands at (480, 120) with 1/w = 0.5. The texture coordinates are passed on undivided.
inline ScreenVertex project(const ClipVertex& c, const ViewMapping& view) {
    const float invW = 1.0f / c.w;
    return {view.x + (1.0f + c.x * invW) * view.width * 0.5f, view.y + (1.0f - c.y * invW) * view.height * 0.5f,
            invW, c.u, c.v};
}

// Works before the divide by w, where position and texture coordinates still vary linearly along
// the edge; t runs from 0 at a to 1 at b.
inline ClipVertex between(const ClipVertex& a, const ClipVertex& b, float t) {
    ClipVertex c;
    c.x = a.x + (b.x - a.x) * t;
    c.y = a.y + (b.y - a.y) * t;
    c.z = a.z + (b.z - a.z) * t;
    c.w = a.w + (b.w - a.w) * t;
    c.u = a.u + (b.u - a.u) * t;
    c.v = a.v + (b.v - a.v) * t;
    c.outside = 0;
    return c;
}

class Assembler {
public:
    Assembler(TriangleRasterizer& raster, const ViewMapping& view) : raster_(raster), view_(view) {}

    void triangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c) {
        // A shared bit puts all three corners beyond the same plane, so nothing can show. Corners
        // beyond different planes may still span the view: codes 4, 8 and 0 share no bit and go on
        // to be clipped against planes 2 and 3.
        if ((a.outside & b.outside & c.outside) != 0) return;  // wholly beyond one plane
        if ((a.outside | b.outside | c.outside) == 0) {
            raster_.draw(project(a, view_), project(b, view_), project(c, view_));
            return;
        }
        clipAndDraw(a, b, c);
    }

    // (a, b, c) and then (c, b, d): together where neither needs clipping.
    void pair(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c, const ClipVertex& d) {
        if ((a.outside | b.outside | c.outside | d.outside) == 0) {
            raster_.drawPair(project(a, view_), project(b, view_), project(c, view_), project(d, view_));
            return;
        }
        // If any corner needs clipping, each half is judged alone, so one may be dropped or cut
        // while the other is drawn whole. The order stays the same.
        triangle(a, b, c);
        triangle(c, b, d);
    }

private:
    // Sutherland-Hodgman against each plane that some vertex lies beyond; then a fan, which keeps
    // the original winding.
    void clipAndDraw(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c) {
        // Cutting a convex polygon with one plane adds at most one vertex, so three corners and
        // seven planes never need more than ten places.
        constexpr int kMax = 3 + kPlanes;
        ClipVertex buffers[2][kMax];
        ClipVertex* in = buffers[0];
        ClipVertex* out = buffers[1];
        in[0] = a;
        in[1] = b;
        in[2] = c;
        int n = 3;
        // The corners' bits are enough for the whole loop: cut points lie between the corners, so
        // they cannot pass a plane that every corner is inside.
        const unsigned planes = a.outside | b.outside | c.outside;
        for (int p = 0; p < kPlanes && n >= 3; ++p) {
            if ((planes & (1u << p)) == 0) continue;
            int m = 0;
            for (int i = 0; i < n; ++i) {
                const ClipVertex& s = in[i];
                const ClipVertex& e = in[(i + 1) % n];
                const float ds = distance(s, p), de = distance(e, p);
                if (ds >= 0.0f) out[m++] = s;
                // The edge changes sides here, so exactly one distance is negative and the divisor
                // cannot be zero. Going out with ds = 3 and de = -1 gives t = 0.75; coming in with
                // -1 and 3 gives 0.25.
                if ((ds >= 0.0f) != (de >= 0.0f)) out[m++] = between(s, e, ds / (ds - de));
            }
            // The result becomes the next plane's input, so after the loop the finished polygon is
            // in `in`, even when planes were skipped.
            std::swap(in, out);
            n = m;
        }
        if (n < 3) return;
        const ScreenVertex first = project(in[0], view_);
        ScreenVertex previous = project(in[1], view_);
        // Five vertices give (0, 1, 2), (0, 2, 3) and (0, 3, 4), each vertex being projected once.
        for (int i = 2; i < n; ++i) {
            const ScreenVertex next = project(in[i], view_);
            raster_.draw(first, previous, next);
            previous = next;
        }
    }

    TriangleRasterizer& raster_;
    ViewMapping view_;
};

}  // namespace

// With the row vectors of transform, the product applies a first and b second. The copies treat a
// D3DMATRIX as 16 consecutive floats, row after row.
D3DMATRIX multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
    float x[16], y[16], z[16];
    std::memcpy(x, &a, sizeof x);
    std::memcpy(y, &b, sizeof y);
#if defined(KIT_SSE2)
    // A row of the result at a time: the same products summed in the same order as below.
    const __m128 y0 = _mm_loadu_ps(y), y1 = _mm_loadu_ps(y + 4), y2 = _mm_loadu_ps(y + 8), y3 = _mm_loadu_ps(y + 12);
    for (int i = 0; i < 4; ++i) {
        const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(x[4 * i]), y0),
                                                            _mm_mul_ps(_mm_set1_ps(x[4 * i + 1]), y1)),
                                                 _mm_mul_ps(_mm_set1_ps(x[4 * i + 2]), y2)),
                                      _mm_mul_ps(_mm_set1_ps(x[4 * i + 3]), y3));
        _mm_storeu_ps(z + 4 * i, sum);
    }
#else
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            z[4 * i + j] = x[4 * i] * y[j] + x[4 * i + 1] * y[4 + j] + x[4 * i + 2] * y[8 + j] + x[4 * i + 3] * y[12 + j];
#endif
    D3DMATRIX r;
    std::memcpy(&r, z, sizeof r);
    return r;
}

D3DMATRIX identityMatrix() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

void drawTriangles(TriangleRasterizer& raster, const D3DMATRIX& m, const ViewMapping& view, D3DPRIMITIVETYPE type,
                   const D3DVERTEX* v, DWORD count) {
    Assembler assemble(raster, view);
    switch (type) {
        case D3DPT_TRIANGLELIST:
            // Left-over vertices are ignored: seven give two triangles. The test adds to i because
            // count - 3 would wrap around for an unsigned count below three.
            for (DWORD i = 0; i + 3 <= count; i += 3)
                assemble.triangle(transform(m, v[i]), transform(m, v[i + 1]), transform(m, v[i + 2]));
            break;
        case D3DPT_TRIANGLESTRIP: {
            if (count < 3) break;
            ClipVertex a = transform(m, v[0]), b = transform(m, v[1]);
            // a and b are the two vertices before i. Six vertices become pair(0, 1, 2, 3) and
            // pair(2, 3, 4, 5); with five, the second step is the single triangle (2, 3, 4).
            for (DWORD i = 2; i < count; ++i) {
                const ClipVertex c = transform(m, v[i]);
                if ((i & 1) == 0 && i + 1 < count) {
                    // An even triangle and the odd one after it share the edge b-c.
                    const ClipVertex d = transform(m, v[i + 1]);
                    assemble.pair(a, b, c, d);
                    a = c;
                    b = d;
                    // Vertex i + 1 has been used as d, so it is stepped over along with the loop's
                    // own increment.
                    ++i;
                    continue;
                }
                if ((i & 1) == 0)
                    assemble.triangle(a, b, c);
                else
                    assemble.triangle(b, a, c);
                a = b;
                b = c;
            }
            break;
        }
        case D3DPT_TRIANGLEFAN: {
            if (count < 3) break;
            const ClipVertex centre = transform(m, v[0]);
            ClipVertex previous = transform(m, v[1]);
            for (DWORD i = 2; i < count; ++i) {
                const ClipVertex next = transform(m, v[i]);
                assemble.triangle(centre, previous, next);
                previous = next;
            }
            break;
        }
        // Point and line primitives draw nothing and report nothing.
        default:
            break;
    }
}

}  // namespace kit::d3d
