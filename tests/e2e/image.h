// Captured frames as pixels, for comparing regions of them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;  // 3 bytes a pixel, rows top first
    bool ok() const { return width > 0; }
    const std::uint8_t* at(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

Image loadPng(const std::string& path);
// Pixels that differ within [x0, x1) x [y0, y1).
long differingPixels(const Image& a, const Image& b, int x0, int y0, int x1, int y1);

}  // namespace e2e
