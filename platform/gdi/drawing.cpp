// Drawing through DCs: StretchBlt/BitBlt between any two DCs, converting between their formats,
// and GetPixel/SetPixel with the colour as the DC's format holds it.
#include <cstring>
#include <vector>

#include "gdi/gdi_objects.h"
#include "gdi/pixels.h"

using namespace kit::gdi;

namespace {

bool inside(const kit::PixelBuffer& b, int x, int y) {
    return b.pixels && x >= 0 && y >= 0 && x < b.width && y < b.height;
}

bool sharesMemory(const kit::PixelBuffer& a, const kit::PixelBuffer& b) {
    const std::uint8_t* aEnd = a.pixels + static_cast<std::ptrdiff_t>(a.pitch) * a.height;
    const std::uint8_t* bEnd = b.pixels + static_cast<std::ptrdiff_t>(b.pitch) * b.height;
    return a.pixels < bEnd && b.pixels < aEnd;
}

}  // namespace

BOOL StretchBlt(HDC dest, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, DWORD rop) {
    // Only plain copies; mirroring (negative sizes) is not supported.
    if (rop != SRCCOPY || w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return FALSE;
    Dc* to = toDc(dest);
    Dc* from = toDc(src);
    if (!to || !from) return FALSE;
    kit::PixelBuffer target = to->target(), source = from->target();
    if (!target.pixels || !source.pixels) return FALSE;

    // Copying within one picture reads from a snapshot, so overlapping rectangles come out right.
    std::vector<std::uint8_t> snapshot;
    if (sharesMemory(target, source)) {
        int rowBytes = source.width * kit::bytesPerPixel(source.format);
        snapshot.resize(static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(source.height));
        for (int row = 0; row < source.height; ++row)
            std::memcpy(snapshot.data() + static_cast<std::size_t>(row) * rowBytes,
                        source.pixels + static_cast<std::ptrdiff_t>(row) * source.pitch, rowBytes);
        source.pixels = snapshot.data();
        source.pitch = rowBytes;
    }
    stretchCopy(target, x, y, w, h, source, sx, sy, sw, sh);
    return TRUE;
}

BOOL BitBlt(HDC dest, int x, int y, int w, int h, HDC src, int xSrc, int ySrc, DWORD rop) {
    return StretchBlt(dest, x, y, w, h, src, xSrc, ySrc, w, h, rop);
}

COLORREF GetPixel(HDC handle, int x, int y) {
    Dc* dc = toDc(handle);
    if (!dc) return CLR_INVALID;
    kit::PixelBuffer b = dc->target();
    if (!inside(b, x, y)) return CLR_INVALID;
    return xrgbToColorref(readPixel(b, x, y));
}

COLORREF SetPixel(HDC handle, int x, int y, COLORREF color) {
    Dc* dc = toDc(handle);
    if (!dc) return CLR_INVALID;
    kit::PixelBuffer b = dc->target();
    if (!inside(b, x, y)) return CLR_INVALID;
    writePixel(b, x, y, colorrefToXrgb(color));
    // The colour that the format could hold, as Windows reports it.
    return xrgbToColorref(readPixel(b, x, y));
}
