// Viewports: the rectangle of the render target that clip space maps onto, and clearing it.
#include <algorithm>

#include "d3d/device.h"
#include "d3d/objects.h"

namespace kit::d3d {

Viewport::Viewport() : Counted("viewport") {}

Viewport::~Viewport() = default;

// Refuses each interface asked for, and nulls the out pointer first so that a caller ignoring the
// result holds no stale pointer.
HRESULT Viewport::QueryInterface(REFIID, void** out) {
    if (out != nullptr) *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT Viewport::SetViewport2(D3DVIEWPORT2* viewport) {
    if (viewport == nullptr) return DDERR_INVALIDPARAMS;
    viewport_ = *viewport;
    // Stays set from the first call on: it lets GetViewport2 answer and makes Clear2 cut to the
    // rectangle instead of using the whole target.
    described_ = true;
    return D3D_OK;
}

HRESULT Viewport::GetViewport2(D3DVIEWPORT2* viewport) {
    if (viewport == nullptr) return DDERR_INVALIDPARAMS;
    if (!described_) return DDERR_INVALIDPARAMS;
    *viewport = viewport_;
    return D3D_OK;
}

// Fills the rectangles (cut to the viewport and the target) with the colour; depth and stencil
// do not exist here.
HRESULT Viewport::Clear2(DWORD count, RECT* rects, DWORD flags, D3DCOLOR color, D3DVALUE, DWORD) {
    // Null rects with a count of 0 pass; the loop below then fills nothing and the call succeeds.
    if (device == nullptr || (rects == nullptr && count > 0)) return DDERR_INVALIDPARAMS;
    if ((flags & D3DCLEAR_TARGET) == 0) return D3D_OK;
    PixelBuffer target;
    if (!drawIntoSurface(device->renderTarget(), &target)) return DDERR_SURFACELOST;
    RECT area = {0, 0, target.width, target.height};
    if (described_) {
        area.left = std::max<LONG>(area.left, static_cast<LONG>(viewport_.dwX));
        area.top = std::max<LONG>(area.top, static_cast<LONG>(viewport_.dwY));
        area.right = std::min<LONG>(area.right, static_cast<LONG>(viewport_.dwX + viewport_.dwWidth));
        area.bottom = std::min<LONG>(area.bottom, static_cast<LONG>(viewport_.dwY + viewport_.dwHeight));
    }
    const std::uint32_t xrgb = color & 0x00FFFFFF;
    // Keeps the top 5, 6 and 5 bits of the channels, without dithering: 0xFF8040 gives 0xF800 |
    // 0x0400 | 0x0008 = 0xFC08.
    const std::uint16_t rgb565 =
        static_cast<std::uint16_t>(((xrgb >> 8) & 0xF800) | ((xrgb >> 5) & 0x07E0) | ((xrgb >> 3) & 0x001F));
    for (DWORD i = 0; i < count; ++i) {
        // Right and bottom are exclusive, so rectangles that only touch the area's edge fill
        // nothing.
        const LONG left = std::max(rects[i].left, area.left), right = std::min(rects[i].right, area.right);
        const LONG top = std::max(rects[i].top, area.top), bottom = std::min(rects[i].bottom, area.bottom);
        for (LONG y = top; y < bottom; ++y) {
            // The pitch counts bytes, so the row is found before the cast to a pixel type.
            std::uint8_t* row = target.pixels + static_cast<std::ptrdiff_t>(y) * target.pitch;
            if (target.format == PixelFormat::RGB565) {
                auto* p = reinterpret_cast<std::uint16_t*>(row);
                // A rectangle beside the area can give left 700 and right 640; the max makes that
                // an empty range, where std::fill would otherwise run past its end.
                std::fill(p + left, p + std::max(left, right), rgb565);
            } else {
                auto* p = reinterpret_cast<std::uint32_t*>(row);
                std::fill(p + left, p + std::max(left, right), xrgb);
            }
        }
    }
    return D3D_OK;
}

}  // namespace kit::d3d
