// quill-icons OUTDIR: draws the window icon as the desktop's icon theme wants it, PNG files
// OUTDIR/SIZExSIZE/apps/quillbrook.png at 16, 32, 48, 64, 128 and 256 pixels. Every size comes from
// the program's own icon art: 16 and 32 as drawn, 48 as the 16 with each pixel repeated 3 times, and
// 64, 128 and 256 as the 32 with each pixel repeated 2, 4 and 8 times, so the larger sizes keep the
// art's crisp pixels.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "kitres.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

extern const KitIconData quillbrookIcon;

namespace {

const KitIconImage* drawn(int size) {
    for (int i = 0; i < quillbrookIcon.count; ++i)
        if (quillbrookIcon.images[i].size == size) return &quillbrookIcon.images[i];
    return nullptr;
}

// The art at `scale` times its size, as RGBA bytes.
std::vector<std::uint8_t> enlarged(const KitIconImage& art, int scale) {
    const int size = art.size * scale;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const std::uint32_t argb = art.pixels[(y / scale) * art.size + x / scale];
            std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * size + x) * 4];
            p[0] = static_cast<std::uint8_t>(argb >> 16);
            p[1] = static_cast<std::uint8_t>(argb >> 8);
            p[2] = static_cast<std::uint8_t>(argb);
            p[3] = static_cast<std::uint8_t>(argb >> 24);
        }
    }
    return rgba;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quill-icons OUTDIR\n");
        return 2;
    }
    const struct {
        int size, from;
    } sizes[] = {{16, 16}, {32, 32}, {48, 16}, {64, 32}, {128, 32}, {256, 32}};
    for (const auto& s : sizes) {
        const KitIconImage* art = drawn(s.from);
        if (art == nullptr) {
            std::fprintf(stderr, "quill-icons: the icon has no %dx%d image\n", s.from, s.from);
            return 1;
        }
        const std::filesystem::path dir =
            std::filesystem::path(argv[1]) / (std::to_string(s.size) + "x" + std::to_string(s.size)) / "apps";
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        const std::string file = (dir / "quillbrook.png").string();
        const std::vector<std::uint8_t> rgba = enlarged(*art, s.size / s.from);
        if (ec || !stbi_write_png(file.c_str(), s.size, s.size, 4, rgba.data(), s.size * 4)) {
            std::fprintf(stderr, "quill-icons: cannot write %s\n", file.c_str());
            return 1;
        }
    }
    return 0;
}
