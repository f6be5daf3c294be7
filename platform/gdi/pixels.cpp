// Format conversion and the nearest-sample copy between pixel buffers.
#include "gdi/pixels.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kit::gdi {
namespace {

std::uint8_t* at(const PixelBuffer& b, int x, int y) {
    return b.pixels + static_cast<std::ptrdiff_t>(y) * b.pitch + static_cast<std::ptrdiff_t>(x) * bytesPerPixel(b.format);
}

// `count` pixels of one row from one format to another.
void convertRow(std::uint8_t* dest, PixelFormat destFormat, const std::uint8_t* src, PixelFormat srcFormat,
                int count) {
    if (destFormat == srcFormat) {
        std::memcpy(dest, src, static_cast<std::size_t>(count) * bytesPerPixel(destFormat));
    } else if (destFormat == PixelFormat::RGB565) {
        auto* d = reinterpret_cast<std::uint16_t*>(dest);
        auto* s = reinterpret_cast<const std::uint32_t*>(src);
        for (int i = 0; i < count; ++i) d[i] = xrgbTo565(s[i]);
    } else {
        auto* d = reinterpret_cast<std::uint32_t*>(dest);
        auto* s = reinterpret_cast<const std::uint16_t*>(src);
        for (int i = 0; i < count; ++i) d[i] = rgb565ToXrgb(s[i]);
    }
}

// Narrows the offsets [*first, *last) to those i with 0 <= pos + i < limit.
// Works in 64 bits so that far-off coordinates clip instead of overflowing.
void clipSpan(int pos, int limit, std::int64_t* first, std::int64_t* last) {
    *first = std::max<std::int64_t>(*first, -static_cast<std::int64_t>(pos));
    *last = std::min<std::int64_t>(*last, static_cast<std::int64_t>(limit) - pos);
}

// The source coordinate sampled for destination offset i: the pixel under the centre of i.
std::int64_t sample(int start, int i, int destSize, int srcSize) {
    return start + (2 * static_cast<std::int64_t>(i) + 1) * srcSize / (2 * static_cast<std::int64_t>(destSize));
}

}  // namespace

std::uint32_t readPixel(const PixelBuffer& buffer, int x, int y) {
    const std::uint8_t* p = at(buffer, x, y);
    if (buffer.format == PixelFormat::RGB565) {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        return rgb565ToXrgb(v);
    }
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v & 0x00FFFFFF;
}

void writePixel(const PixelBuffer& buffer, int x, int y, std::uint32_t xrgb) {
    std::uint8_t* p = at(buffer, x, y);
    if (buffer.format == PixelFormat::RGB565) {
        std::uint16_t v = xrgbTo565(xrgb);
        std::memcpy(p, &v, 2);
    } else {
        std::uint32_t v = xrgb & 0x00FFFFFF;
        std::memcpy(p, &v, 4);
    }
}

void stretchCopy(const PixelBuffer& dest, int x, int y, int w, int h, const PixelBuffer& src, int sx, int sy,
                 int sw, int sh) {
    if (!dest.pixels || !src.pixels || w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return;

    if (w == sw && h == sh) {
        // One to one: clip against both buffers at once and copy whole rows.
        std::int64_t i0 = 0, i1 = w, j0 = 0, j1 = h;
        clipSpan(x, dest.width, &i0, &i1);
        clipSpan(sx, src.width, &i0, &i1);
        clipSpan(y, dest.height, &j0, &j1);
        clipSpan(sy, src.height, &j0, &j1);
        if (i0 >= i1) return;
        // Inside both buffers now, so every coordinate below fits an int.
        int first = static_cast<int>(i0), count = static_cast<int>(i1 - i0);
        for (int j = static_cast<int>(j0); j < j1; ++j)
            convertRow(at(dest, x + first, y + j), dest.format, at(src, sx + first, sy + j), src.format, count);
        return;
    }

    std::int64_t c0 = 0, c1 = w, r0 = 0, r1 = h;
    clipSpan(x, dest.width, &c0, &c1);
    clipSpan(y, dest.height, &r0, &r1);
    if (c0 >= c1) return;
    int i0 = static_cast<int>(c0), i1 = static_cast<int>(c1);
    std::vector<std::int64_t> columns(static_cast<std::size_t>(i1 - i0));
    for (int i = i0; i < i1; ++i) columns[static_cast<std::size_t>(i - i0)] = sample(sx, i, w, sw);
    for (int j = static_cast<int>(r0); j < r1; ++j) {
        std::int64_t row = sample(sy, j, h, sh);
        if (row < 0 || row >= src.height) continue;
        for (int i = i0; i < i1; ++i) {
            std::int64_t column = columns[static_cast<std::size_t>(i - i0)];
            if (column < 0 || column >= src.width) continue;
            writePixel(dest, x + i, y + j, readPixel(src, static_cast<int>(column), static_cast<int>(row)));
        }
    }
}

}  // namespace kit::gdi
