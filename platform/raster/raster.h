// The software rasterizer behind the Direct3D device: triangles already on the screen, filled with
// a top-left rule at 4 bits of sub-pixel precision, textured (perspective correct, bilinear or point,
// wrap addressing) and modulated by one lit colour, replaced or added into an RGB565 or XRGB8888
// buffer. It works on a plain PixelBuffer, so it can run without any COM object around it.
#pragma once
#include <array>
#include <cstdint>

#include "kitinternal.h"

namespace kit::d3d {

// A vertex on the screen: pixel coordinates (pixel centres at +0.5), 1/w of the clip-space vertex,
// and texture coordinates (0 to 1 across the texture).
struct ScreenVertex {
    float x, y;
    float invW;
    float u, v;
};

namespace fused {
struct PlaneRow;
struct Kernels;
}  // namespace fused

// Texels as the rasterizer samples them: 32-bit XRGB (top byte 0), rows top first, sizes powers of
// two from 1 to kMaxTextureSize. What it derives from them is made once, where the texture is kept.
struct RasterTexture {
    const std::uint32_t* texels = nullptr;
    int width = 0;
    int height = 0;
    // Optional, for speed: per texel the 2x2 block that bilinear filtering reads from it (the
    // texel, the one to its right, the one below, the one below right, wrapping round), so that
    // one load fetches a pixel's four texels. Made by makeTexelBlocks.
    const std::uint32_t* blocks = nullptr;
    // Optional, for textures of at most 16 texels across: the rows as the fused stage reads them
    // (fused::makePlanes). Without them bilinear triangles take the separate stages.
    const fused::PlaneRow* planes = nullptr;
};
constexpr int kMaxTextureSize = 1024;

// Fills blocks (4 * width * height values) for the texels.
void makeTexelBlocks(const std::uint32_t* texels, int width, int height, std::uint32_t* blocks);

// Which winding, as seen on the screen, is removed.
enum class Cull { None, Clockwise, CounterClockwise };
enum class Blend { Replace, Add };
enum class Filter { Point, Bilinear };

struct RasterState {
    PixelBuffer target;
    // Pixels outside this rectangle are never written (right and bottom exclusive); it is also cut
    // to the target's size.
    int clipLeft = 0, clipTop = 0, clipRight = 0, clipBottom = 0;
    const RasterTexture* texture = nullptr;  // null: the colour alone
    Filter magFilter = Filter::Point;
    Filter minFilter = Filter::Point;
    std::uint8_t red = 0, green = 0, blue = 0;  // the lit colour; it multiplies the texture
    Blend blend = Blend::Replace;
    bool dither = false;  // ordered dithering into RGB565 targets
    Cull cull = Cull::CounterClockwise;
};

namespace spans {
// Pixels a stage handles at once; spans are cut into runs of at most this many.
constexpr int kRun = 64;
using Run = std::array<std::uint32_t, kRun>;
// One step of a span: writes n source pixels (XRGB) into a row at column x of row y.
using WriteFn = void (*)(std::uint8_t* row, int x, int y, const std::uint32_t* src, int n);
}  // namespace spans

// Draws triangles that share one state. Building one is cheap (no allocation), so the device
// makes one per draw call.
class TriangleRasterizer {
public:
    explicit TriangleRasterizer(const RasterState& state);
    void draw(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c);
    // The triangles (a, b, c) and then (c, b, d), as a strip has them: the same pixels as drawing
    // them one after the other, in less time where the two meet along b-c.
    void drawPair(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, const ScreenVertex& d);

private:
    struct Corners;
    struct Setup;
    struct Prepared;
    bool setUp(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, Prepared* out) const;
    bool snap(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, Corners* out) const;
    bool bound(const Corners& corners, Prepared* out) const;
    void texture(const Corners& corners, Prepared* out) const;
    void walk(Prepared& p);
    void drawSpan(const Setup& setup, int y, int x0, int x1);

    RasterState state_;
    spans::WriteFn write_ = nullptr;
    // Bilinear spans along u only, on textures of at most 16 texels across, in one pass; null
    // where the processor has no such kernels or the texture no planes.
    const fused::Kernels* fused_ = nullptr;
    spans::Run flat_;  // the colour alone, for untextured spans
};

}  // namespace kit::d3d
