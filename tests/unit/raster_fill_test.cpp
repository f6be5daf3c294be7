// The rasterizer's coverage: which pixels a triangle owns. Triangles are drawn by adding the colour
// 1 into a black XRGB buffer, so a pixel drawn twice shows 2 and a missed one shows 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "raster/raster.h"

namespace {

using kit::PixelBuffer;
using kit::PixelFormat;
using kit::d3d::Blend;
using kit::d3d::Cull;
using kit::d3d::RasterState;
using kit::d3d::ScreenVertex;
using kit::d3d::TriangleRasterizer;

struct Canvas {
    int width, height;
    std::vector<std::uint32_t> pixels;
    Canvas(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, 0) {}
    PixelBuffer buffer() {
        return {reinterpret_cast<std::uint8_t*>(pixels.data()), width, height, width * 4, PixelFormat::XRGB8888};
    }
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    int count(std::uint32_t value) const {
        int n = 0;
        for (std::uint32_t p : pixels) n += p == value;
        return n;
    }
};

RasterState AddOne(Canvas& canvas, Cull cull = Cull::None) {
    RasterState s;
    s.target = canvas.buffer();
    s.clipRight = canvas.width;
    s.clipBottom = canvas.height;
    s.red = s.green = s.blue = 1;
    s.blend = Blend::Add;
    s.cull = cull;
    return s;
}

ScreenVertex V(float x, float y) { return {x, y, 1.0f, 0.0f, 0.0f}; }

// Pixels of a size x size buffer whose centre lies in [x0, x1) by [y0, y1): the top-left rule for
// an axis-aligned rectangle.
int CentresInside(float x0, float y0, float x1, float y1, int size) {
    const auto span = [size](float a, float b) {
        const int first = std::max(0, static_cast<int>(std::ceil(a - 0.5f)));
        const int end = std::min(size, static_cast<int>(std::ceil(b - 0.5f)));
        return std::max(0, end - first);
    };
    return span(x0, x1) * span(y0, y1);
}

struct RectCase {
    float x0, y0, x1, y1;
};

class RectangleCoverage : public ::testing::TestWithParam<RectCase> {};

// A rectangle split along either diagonal covers exactly the pixels whose centres it holds, each once.
TEST_P(RectangleCoverage, TwoTrianglesCoverEveryPixelOnce) {
    const RectCase r = GetParam();
    for (int diagonal = 0; diagonal < 2; ++diagonal) {
        Canvas canvas(40, 40);
        TriangleRasterizer raster(AddOne(canvas));
        const ScreenVertex tl = V(r.x0, r.y0), tr = V(r.x1, r.y0), bl = V(r.x0, r.y1), br = V(r.x1, r.y1);
        if (diagonal == 0) {
            raster.draw(tl, tr, br);
            raster.draw(tl, br, bl);
        } else {
            raster.draw(tl, tr, bl);
            raster.draw(tr, br, bl);
        }
        SCOPED_TRACE(diagonal);
        const int inside = CentresInside(r.x0, r.y0, r.x1, r.y1, 40);
        EXPECT_GT(inside, 0);
        EXPECT_EQ(canvas.count(0x010101), inside);
        EXPECT_EQ(canvas.count(0), 40 * 40 - inside);
    }
}

INSTANTIATE_TEST_SUITE_P(Rectangles, RectangleCoverage,
                         ::testing::Values(RectCase{2, 3, 12, 9},              // on pixel corners
                                           RectCase{2.5f, 3.5f, 12.5f, 9.5f},  // edges through centres
                                           RectCase{2.3f, 3.7f, 11.8f, 9.2f},  // in between
                                           RectCase{5.2f, 5.0f, 5.7f, 20.0f},  // thinner than a pixel
                                           RectCase{-10.0f, -7.25f, 55.0f, 4.5f}));  // past the buffer

// A rotated quad covers the same pixels whichever diagonal splits it, with no pixel drawn twice.
TEST(RasterCoverage, RotatedQuadIndependentOfSplit) {
    const ScreenVertex p[4] = {V(10.3f, 2.1f), V(30.7f, 11.4f), V(21.2f, 31.9f), V(1.6f, 20.05f)};
    Canvas first(40, 40), second(40, 40);
    TriangleRasterizer a(AddOne(first)), b(AddOne(second));
    a.draw(p[0], p[1], p[2]);
    a.draw(p[0], p[2], p[3]);
    b.draw(p[0], p[1], p[3]);
    b.draw(p[1], p[2], p[3]);
    EXPECT_EQ(first.pixels, second.pixels);
    EXPECT_EQ(first.count(0x020202), 0);
    EXPECT_GT(first.count(0x010101), 300);
}

// A fan of triangles around a shared centre, with vertices on sub-pixel positions: every pixel
// well inside the polygon is drawn exactly once.
TEST(RasterCoverage, FanAroundSharedVertexHasNoGapsOrOverlaps) {
    Canvas canvas(64, 64);
    TriangleRasterizer raster(AddOne(canvas));
    const float cx = 31.3f, cy = 32.6f, radius = 25.0f;
    const int n = 13;
    for (int i = 0; i < n; ++i) {
        const float a0 = 6.2831853f * i / n, a1 = 6.2831853f * (i + 1) / n;
        raster.draw(V(cx, cy), V(cx + radius * std::cos(a0), cy + radius * std::sin(a0)),
                    V(cx + radius * std::cos(a1), cy + radius * std::sin(a1)));
    }
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
            ASSERT_LE(canvas.at(x, y), 0x010101u) << x << "," << y;
            if (d < radius * 0.95f) {
                ASSERT_EQ(canvas.at(x, y), 0x010101u) << x << "," << y;
            } else if (d > radius) {
                ASSERT_EQ(canvas.at(x, y), 0u) << x << "," << y;
            }
        }
}

TEST(RasterCoverage, DegenerateTrianglesDrawNothing) {
    Canvas canvas(16, 16);
    TriangleRasterizer raster(AddOne(canvas));
    raster.draw(V(5, 5), V(5, 5), V(5, 5));           // a point, as a quad of size 0
    raster.draw(V(1, 1), V(8, 8), V(15, 15));         // a line
    raster.draw(V(2, 3), V(2.02f, 3), V(2.01f, 3));   // collapses when snapped
    EXPECT_EQ(canvas.count(0), 16 * 16);
}

// Screen winding: clockwise on the screen (y down) survives the default culling of counter-clockwise.
TEST(RasterCoverage, CullModesRemoveTheirWinding) {
    const struct {
        Cull cull;
        bool clockwiseDrawn, counterDrawn;
    } cases[] = {{Cull::None, true, true}, {Cull::CounterClockwise, true, false}, {Cull::Clockwise, false, true}};
    for (const auto& c : cases) {
        Canvas cw(16, 16), ccw(16, 16);
        TriangleRasterizer(AddOne(cw, c.cull)).draw(V(2, 2), V(12, 2), V(2, 12));
        TriangleRasterizer(AddOne(ccw, c.cull)).draw(V(2, 2), V(2, 12), V(12, 2));
        EXPECT_EQ(cw.count(0x010101) > 0, c.clockwiseDrawn) << static_cast<int>(c.cull);
        EXPECT_EQ(ccw.count(0x010101) > 0, c.counterDrawn) << static_cast<int>(c.cull);
    }
}

// The clip rectangle cuts the scan; what is inside matches the unclipped drawing.
TEST(RasterCoverage, ClipRectangleLimitsWrites) {
    Canvas full(32, 32), clipped(32, 32);
    RasterState s = AddOne(clipped);
    s.clipLeft = 5;
    s.clipTop = 7;
    s.clipRight = 20;
    s.clipBottom = 18;
    TriangleRasterizer(AddOne(full)).draw(V(-3000, -2000), V(4000, 10), V(3, 5000));
    TriangleRasterizer(s).draw(V(-3000, -2000), V(4000, 10), V(3, 5000));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const bool inside = x >= 5 && x < 20 && y >= 7 && y < 18;
            ASSERT_EQ(clipped.at(x, y), inside ? full.at(x, y) : 0u) << x << "," << y;
        }
    EXPECT_EQ(clipped.count(0x010101), 15 * 11);
}

}  // namespace
