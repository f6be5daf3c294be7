// Frames as PNG files (stb_image_write, kept private to this file so that it cannot clash with
// another copy of stb linked into the program).
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

#include <cstring>

#include "backend/headless/headless.h"

namespace kit::headless {

bool writePng(const Frame& frame, const char* path) {
    const bool wide = frame.format == PixelFormat::XRGB8888;
    if (path == nullptr || frame.pixels == nullptr || frame.width <= 0 || frame.height <= 0 ||
        frame.pitch < frame.width * (wide ? 4 : 2))
        return false;
    static thread_local std::vector<std::uint8_t> rgb;  // reused: frames are written one after another
    rgb.resize(std::size_t(frame.width) * frame.height * 3);
    std::uint8_t* out = rgb.data();
    for (int y = 0; y < frame.height; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(frame.pixels) + std::size_t(frame.pitch) * y;
        for (int x = 0; x < frame.width; ++x, out += 3) {
            if (wide) {
                std::uint32_t p;
                std::memcpy(&p, row + 4 * x, 4);
                out[0] = static_cast<std::uint8_t>(p >> 16);
                out[1] = static_cast<std::uint8_t>(p >> 8);
                out[2] = static_cast<std::uint8_t>(p);
            } else {
                std::uint16_t p;
                std::memcpy(&p, row + 2 * x, 2);
                const unsigned r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
                out[0] = static_cast<std::uint8_t>((r << 3) | (r >> 2));
                out[1] = static_cast<std::uint8_t>((g << 2) | (g >> 4));
                out[2] = static_cast<std::uint8_t>((b << 3) | (b >> 2));
            }
        }
    }
    return stbi_write_png(path, frame.width, frame.height, 3, rgb.data(), frame.width * 3) != 0;
}

}  // namespace kit::headless
