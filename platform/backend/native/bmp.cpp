// BMP decoding through SDL2's decoder. The header is checked here first, so that a hostile or
// damaged file is refused before any pixel memory is allocated for it.
#include <SDL2/SDL.h>

#include <cstring>

#include "backend/bmp.h"


namespace kit {
namespace {

constexpr std::int64_t maxSide = 16384;
constexpr std::int64_t maxPixels = 64ll * 1024 * 1024;

// Little-endian. The top byte is cast before its shift because p[3] promotes to int, where a value
// of 0x80 or more shifted by 24 would not fit.
std::uint32_t read32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t read16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// The sizes that the file claims, checked against what the file holds.
bool headerSane(const std::uint8_t* b, std::size_t size, int* bitsPerPixel) {
    // A 14-byte file header and the smallest info header, 12 bytes: with 26 bytes present, every
    // read up to the core branch's last, at 24 and 25, stays inside the data.
    if (size < 14 + 12 || b[0] != 'B' || b[1] != 'M') return false;
    const std::uint32_t pixelOffset = read32(b + 10);
    const std::uint32_t infoSize = read32(b + 14);
    std::int64_t width, height;
    int bits;
    std::uint32_t compression = 0, colours = 0;
    bool core = false;
    if (infoSize == 12) {
        core = true;
        width = read16(b + 18);
        height = read16(b + 20);
        bits = read16(b + 24);
    } else if (infoSize >= 40 && infoSize <= 256) {
        if (size < 14 + infoSize) return false;
        width = static_cast<std::int32_t>(read32(b + 18));
        height = static_cast<std::int32_t>(read32(b + 22));
        bits = read16(b + 28);
        compression = read32(b + 30);
        colours = read32(b + 46);
    } else {
        return false;
    }
    // Held in 64 bits, so even -2147483648 can be negated.
    if (height < 0) height = -height;  // top-down rows
    // The sides are bounded before they are multiplied. 16384 x 4096 is exactly maxPixels and
    // still passes.
    if (width <= 0 || height <= 0 || width > maxSide || height > maxSide || width * height > maxPixels) return false;

    const bool rle = compression == 1 || compression == 2;
    if (compression > 3) return false;
    if (compression == 1 && bits != 8) return false;
    if (compression == 2 && bits != 4) return false;
    if (compression == 3 && bits != 16 && bits != 32) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;

    // A 40-byte header with compression 3 is followed by three 4-byte colour masks.
    std::uint64_t headerEnd = 14 + std::uint64_t(infoSize) + (compression == 3 && infoSize == 40 ? 12 : 0);
    if (bits <= 8) {
        // Zero means a full palette: 8 bits give 256 entries, which take 768 bytes after a core
        // header and 1024 after the others.
        if (colours == 0) colours = 1u << bits;
        if (colours > 256) return false;
        headerEnd += std::uint64_t(colours) * (core ? 3 : 4);
    }
    if (headerEnd > size || pixelOffset < 14 + std::uint64_t(infoSize) || pixelOffset > size) return false;
    // Run-length rows have no fixed size, so their length can't be checked from the header.
    if (!rle) {
        // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, which take 16 bytes.
        const std::uint64_t rowBytes = ((std::uint64_t(width) * bits + 31) / 32) * 4;
        if (pixelOffset + rowBytes * std::uint64_t(height) > size) return false;
    }
    *bitsPerPixel = bits;
    return true;
}

}  // namespace

bool decodeBmp(const void* data, std::size_t size, Image* image) {
    if (data == nullptr || image == nullptr) return false;
    int bits = 0;
    if (!headerSane(static_cast<const std::uint8_t*>(data), size, &bits)) return false;

    SDL_RWops* stream = SDL_RWFromConstMem(data, static_cast<int>(size > 0x7FFFFFFF ? 0x7FFFFFFF : size));
    if (stream == nullptr) return false;
    // The 1 has SDL close the stream, on failure too.
    SDL_Surface* loaded = SDL_LoadBMP_RW(stream, 1);
    if (loaded == nullptr) return false;
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB888, 0);
    SDL_FreeSurface(loaded);
    if (rgb == nullptr) return false;

    bool ok = SDL_LockSurface(rgb) == 0;
    if (ok) {
        image->width = rgb->w;
        image->height = rgb->h;
        // The file's own depth; the pixels stored are 32-bit whatever it was.
        image->bitsPerPixel = bits;
        image->pixels.resize(std::size_t(rgb->w) * rgb->h);
        for (int y = 0; y < rgb->h; ++y) {
            // Rows are pitch bytes apart, which may be more than width x 4, so each is copied
            // separately.
            const auto* row = static_cast<const std::uint8_t*>(rgb->pixels) + std::size_t(y) * rgb->pitch;
            std::uint32_t* out = image->pixels.data() + std::size_t(y) * rgb->w;
            std::memcpy(out, row, std::size_t(rgb->w) * 4);
            // The format leaves the top byte unused; clearing it makes each pixel 0x00RRGGBB.
            for (int x = 0; x < rgb->w; ++x) out[x] &= 0x00FFFFFF;
        }
        SDL_UnlockSurface(rgb);
    }
    SDL_FreeSurface(rgb);
    return ok;
}

}  // namespace kit
