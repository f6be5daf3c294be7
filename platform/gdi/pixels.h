// Pixels in the two display formats: colour conversion as a display driver does it, and the
// nearest-sample copy that StretchBlt and a stretched LoadImageA share.
#pragma once
#include <cstdint>

#include "kitinternal.h"
#include "windows.h"

namespace kit::gdi {

// XRGB to 5-6-5 drops the low bits; the way back is the kit's rgb565ToXrgb (backend.h), which
// replicates the high bits into the low ones.
inline std::uint16_t xrgbTo565(std::uint32_t p) {
    return static_cast<std::uint16_t>(((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x001F));
}

// COLORREF is 0x00BBGGRR, XRGB is 0x00RRGGBB.
inline COLORREF xrgbToColorref(std::uint32_t p) {
    return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
}
inline std::uint32_t colorrefToXrgb(COLORREF c) {
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// One pixel as XRGB, and one XRGB value stored in the buffer's format. No bounds check.
std::uint32_t readPixel(const PixelBuffer& buffer, int x, int y);
void writePixel(const PixelBuffer& buffer, int x, int y, std::uint32_t xrgb);

// Copies the source rectangle onto the destination rectangle, sampling the nearest source pixel
// and converting the format. Sizes must be positive. Pixels that fall outside either buffer are
// left alone. The two buffers must not share memory.
void stretchCopy(const PixelBuffer& dest, int x, int y, int w, int h, const PixelBuffer& src, int sx, int sy,
                 int sw, int sh);

}  // namespace kit::gdi
