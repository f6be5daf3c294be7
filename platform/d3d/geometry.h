// The device's vertex stage: D3DVERTEX records through the combined world-view-projection matrix,
// assembled into triangles (lists, strips, fans), clipped in homogeneous space, projected onto the
// viewport and handed to the rasterizer. Nothing is allocated: vertices stream through a window
// of three.
#pragma once
#include "d3d.h"
#include "raster/raster.h"

namespace kit::d3d {

// Where clip space lands on the screen: x' = x + (1 + X/W) * width / 2, y' = y + (1 - Y/W) * height / 2.
struct ViewMapping {
    float x = 0, y = 0, width = 0, height = 0;
};

D3DMATRIX multiply(const D3DMATRIX& a, const D3DMATRIX& b);
D3DMATRIX identityMatrix();

// Draws count vertices as the given triangle primitive. Strips alternate their winding as
// Direct3D's do: triangle i is (i, i+1, i+2) for even i and (i+1, i, i+2) for odd i.
// Triangles are clipped to the near plane (z >= 0), the far plane (z <= w) and a guard band eight
// viewports wide around the viewport; the rasterizer's clip rectangle does the rest.
void drawTriangles(TriangleRasterizer& raster, const D3DMATRIX& transform, const ViewMapping& view,
                   D3DPRIMITIVETYPE type, const D3DVERTEX* vertices, DWORD count);

}  // namespace kit::d3d
