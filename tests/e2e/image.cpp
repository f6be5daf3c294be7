/*
 * Decodes PNG captures into 8-bit RGB and counts differing pixels between two of them, with the
 * body of stb_image compiled here.
 */
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include "tests/e2e/image.h"

namespace e2e {

Image loadPng(const std::string& path) {
    Image img;
    int n = 0;
    unsigned char* data = stbi_load(path.c_str(), &img.width, &img.height, &n, 3);
    if (!data) return Image{};
    img.rgb.assign(data, data + static_cast<std::size_t>(img.width) * img.height * 3);
    stbi_image_free(data);
    return img;
}

// Image::at checks no bounds, so the rectangle must lie inside both images; their widths may
// differ.
long differingPixels(const Image& a, const Image& b, int x0, int y0, int x1, int y1) {
    long n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::uint8_t *p = a.at(x, y), *q = b.at(x, y);
            if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) ++n;
        }
    return n;
}

}  // namespace e2e
