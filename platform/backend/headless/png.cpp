// Frames as PNG files (stb_image_write, kept private to this file so that it cannot clash with
// another copy of stb linked into the program).
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "backend/headless/headless.h"

namespace kit::headless {
namespace {

// The encoder's bytes into a file; the first failed write is kept, with its errno.
struct Sink {
    std::FILE* file;
    int error;
};

void writeBytes(void* context, void* data, int size) {
    auto* sink = static_cast<Sink*>(context);
    if (sink->error == 0 && std::fwrite(data, 1, std::size_t(size), sink->file) != std::size_t(size))
        sink->error = errno != 0 ? errno : EIO;
}

}  // namespace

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
            std::uint32_t p;
            if (wide) {
                std::memcpy(&p, row + 4 * x, 4);
            } else {
                std::uint16_t narrow;
                std::memcpy(&narrow, row + 2 * x, 2);
                p = rgb565ToXrgb(narrow);
            }
            out[0] = static_cast<std::uint8_t>(p >> 16);
            out[1] = static_cast<std::uint8_t>(p >> 8);
            out[2] = static_cast<std::uint8_t>(p);
        }
    }
    errno = 0;
    Sink sink = {std::fopen(path, "wb"), 0};
    if (sink.file == nullptr) return false;
    if (stbi_write_png_to_func(writeBytes, &sink, frame.width, frame.height, 3, rgb.data(), frame.width * 3) == 0 &&
        sink.error == 0)
        sink.error = EINVAL;
    // The last buffered bytes are written at the close: a full disk may show only there.
    if (std::fclose(sink.file) != 0 && sink.error == 0) sink.error = errno != 0 ? errno : EIO;
    errno = sink.error;
    return sink.error == 0;
}

bool savePng(const Frame& frame, const std::string& path, std::string* reason) {
    struct stat target;
    if (stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode)) {
        *reason = "not a regular file";
        return false;
    }
    const std::size_t slash = path.rfind('/');
    const std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    const std::string temp = path.substr(0, nameAt) + "." + path.substr(nameAt) + ".part";
    if (!writePng(frame, temp.c_str()) || std::rename(temp.c_str(), path.c_str()) != 0) {
        *reason = errno != 0 ? std::strerror(errno) : "cannot encode the frame";
        unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace kit::headless
