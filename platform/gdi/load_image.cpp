// LoadImageA for bitmaps: from the program's resource table, or from a BMP file with
// LR_LOADFROMFILE, decoded into a DIB section and stretched to a requested size on the way.
#include <string>
#include <iterator>
#include <utility>
#include <vector>

#include "backend/bmp.h"
#include "gdi/gdi_objects.h"
#include "gdi/pixels.h"
#include "services/faults.h"
#include "services/debug.h"
#include "services/files.h"

namespace {

// Larger requests are refused rather than attempted.
constexpr std::int64_t kMaxSide = 1 << 15;
constexpr std::int64_t kMaxPixels = std::int64_t{1} << 26;
// A picture file far larger than any the program uses (its largest is 640 by 865) is refused as
// damaged before it is read; a stream without end (a device) is never read at all.
constexpr std::size_t maxPictureBytes = 64u << 20;
// Nor is a picture of more pixels than the largest display mode (1024 by 768) decoded: a compressed
// file of a few bytes may claim any size, and its pixels would cost memory and time, not disk.
constexpr std::int64_t maxFilePixels = 1024 * 768;

std::int64_t le(const std::string& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return bytes == 4 ? std::int64_t(static_cast<std::int32_t>(v)) : std::int64_t(v);
}

// The pixels a BMP file claims (0 when its header is unreadable: the decoder then refuses it).
std::int64_t claimedPixels(const std::string& b) {
    if (b.size() < 26) return 0;
    const bool core = le(b, 14, 4) == 12;
    if (!core && b.size() < 30) return 0;
    const std::int64_t width = core ? le(b, 18, 2) : le(b, 18, 4);
    const std::int64_t height = core ? le(b, 20, 2) : le(b, 22, 4);
    return (width < 0 ? -width : width) * (height < 0 ? -height : height);
}

}  // namespace

HANDLE LoadImageA(HINSTANCE /*instance: every resource is the program's*/, LPCSTR name, UINT type, int cx, int cy,
                  UINT flags) {
    if (!name || type != IMAGE_BITMAP || cx < 0 || cy < 0) return nullptr;

    kit::Image image;
    if (flags & LR_LOADFROMFILE) {
        std::string bytes;
        std::string reason;
        if (IS_INTRESOURCE(name)) return nullptr;
        if (!kit::readFile(name, &bytes, maxPictureBytes, &reason)) {
            kit::debugLine("LoadImageA: %s refused: %s", name, reason.c_str());
            return nullptr;
        }
        if (claimedPixels(bytes) > maxFilePixels) {
            kit::debugLine("LoadImageA: %s refused: larger than any display mode", name);
            return nullptr;
        }
        if (!kit::decodeBmp(bytes.data(), bytes.size(), &image)) {
            kit::debugLine("LoadImageA: %s refused: not a picture it can read", name);
            return nullptr;
        }
    } else {
        // By name (without regard to case) or by MAKEINTRESOURCE number, as win32 finds every resource.
        const KitResource* resource = kit::findResource(KitResBitmap, name);
        // Scenarios can take a resource away ("fail no-resource:NAME") to run the file fallback.
        if (!IS_INTRESOURCE(name) && kit::takeFault(kit::Fault::NoResource, nullptr, name))
            resource = nullptr;
        if (!resource || !kit::decodeBmp(resource->data, resource->size, &image)) return nullptr;
    }
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
        return nullptr;

    // A size of 0 keeps the picture's own size in that direction.
    int width = cx ? cx : image.width;
    int height = cy ? cy : image.height;
    if (width > kMaxSide || height > kMaxSide || std::int64_t{width} * height > kMaxPixels) return nullptr;

    auto* bitmap = new kit::gdi::Bitmap;
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bitsPerPixel = image.bitsPerPixel;
    if (width == image.width && height == image.height) {
        bitmap->pixels = std::move(image.pixels);
    } else {
        bitmap->pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
        kit::PixelBuffer source{reinterpret_cast<std::uint8_t*>(image.pixels.data()), image.width, image.height,
                                image.width * 4, kit::PixelFormat::XRGB8888};
        kit::gdi::stretchCopy(bitmap->view(), 0, 0, width, height, source, 0, 0, image.width, image.height);
    }
    return kit::gdi::adoptBitmap(bitmap);
}
