// BMP decoding (through SDL2) for the kit's LoadImage.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kit {

// A decoded picture: 32-bit 0x00RRGGBB pixels, rows top first, and the file's own bit depth.
struct Image {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    std::vector<std::uint32_t> pixels;
};
// Decodes a BMP file held in memory; false for a malformed, truncated or unreasonably large file.
bool decodeBmp(const void* data, std::size_t size, Image* image);

}  // namespace kit
