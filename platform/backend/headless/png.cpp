// Frames as PNG files (stb_image_write, kept private to this file so that it cannot clash with
// another copy of stb linked into the program).
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>

#include "backend/headless/internal.h"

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

namespace {

// The frame's pixels as 8-bit RGB rows, or null for a frame that is no picture.
const std::uint8_t* rgbRows(const Frame& frame) {
    const bool wide = frame.format == PixelFormat::XRGB8888;
    if (frame.pixels == nullptr || frame.width <= 0 || frame.height <= 0 || frame.pitch < frame.width * (wide ? 4 : 2))
        return nullptr;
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
    return rgb.data();
}

// Encodes into an open file and closes it; false with errno set when any write or the close fails.
bool encodeInto(const Frame& frame, const std::uint8_t* rgb, std::FILE* file) {
    Sink sink = {file, 0};
    if (stbi_write_png_to_func(writeBytes, &sink, frame.width, frame.height, 3, rgb, frame.width * 3) == 0 &&
        sink.error == 0)
        sink.error = EINVAL;
    // The last buffered bytes are written at the close: a full disk may show only there.
    if (std::fclose(sink.file) != 0 && sink.error == 0) sink.error = errno != 0 ? errno : EIO;
    errno = sink.error;
    return sink.error == 0;
}

}  // namespace

bool writePng(const Frame& frame, const char* path) {
    const std::uint8_t* rgb = path != nullptr ? rgbRows(frame) : nullptr;
    if (rgb == nullptr) return false;
    errno = 0;
    std::FILE* file = std::fopen(path, "wb");
    return file != nullptr && encodeInto(frame, rgb, file);
}

bool savePng(const Frame& frame, const std::string& path, std::string* reason) {
    struct stat target;
    if (stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode)) {
        *reason = "not a regular file";
        return false;
    }
    const std::uint8_t* rgb = rgbRows(frame);
    if (rgb == nullptr) {
        *reason = "cannot encode the frame";
        return false;
    }
    // A temporary name of its own, made here and now: a name someone placed beside the target (a
    // link, a pipe) is never opened, and the name is short whatever the target's length.
    const std::size_t slash = path.rfind('/');
    std::string temp = path.substr(0, slash == std::string::npos ? 0 : slash + 1) + ".capture-XXXXXX";
    const int fd = makePart(temp.data());
    if (fd < 0) {
        *reason = std::strerror(errno);
        return false;
    }
    const mode_t mask = umask(0);  // mkostemp makes it private; the picture gets the usual permissions
    umask(mask);
    // The owner keeps reading and writing what it recorded whatever the mask says (the browser build's
    // file system reports a mask of 0777, which would leave the picture unreadable).
    std::FILE* file = fchmod(fd, (0666 & ~mask) | 0600) == 0 ? fdopen(fd, "wb") : nullptr;
    if (file == nullptr) close(fd);
    errno = 0;
    const bool ok = file != nullptr && encodeInto(frame, rgb, file) && std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        *reason = errno != 0 ? std::strerror(errno) : "cannot encode the frame";
        unlink(temp.c_str());
    }
    signalPart(nullptr);
    return ok;
}

}  // namespace kit::headless
