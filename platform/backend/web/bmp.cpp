// BMP decoding through the browser's own decoder (asynchronous: the program waits through Asyncify).
#include <emscripten.h>

#include <cstdint>

#include "backend/bmp.h"
#include "services/debug.h"

namespace kit {
namespace {

EM_ASYNC_JS(int, pageDecodeBmp, (const void* data, int size), { return await Module.quill.decodeBmp(data, size); });
EM_JS(int, pageDecodedWidth, (), { return Module.quill.decoded.width; });
EM_JS(int, pageDecodedHeight, (), { return Module.quill.decoded.height; });
EM_JS(void, pageTakeDecoded, (std::uint8_t* rgba), {
    HEAPU8.set(Module.quill.decoded.data, rgba);
    Module.quill.decoded = null;
});

}  // namespace

bool decodeBmp(const void* data, std::size_t size, Image* image) {
    const auto* b = static_cast<const std::uint8_t*>(data);
    // The decoder takes more than BMP; the program's pictures must be BMP files, so that is checked.
    if (b == nullptr || image == nullptr || size < 30 || size > 0x7FFFFFFF || b[0] != 'B' || b[1] != 'M') return false;
    const std::uint32_t infoSize = b[14] | (b[15] << 8) | (b[16] << 16) | (std::uint32_t(b[17]) << 24);
    const int bits = infoSize == 12 ? b[24] | (b[25] << 8) : b[28] | (b[29] << 8);
    if (!pageDecodeBmp(data, static_cast<int>(size))) {
        debugLine("web: the browser cannot decode a %zu-byte BMP file", size);
        return false;
    }
    const int w = pageDecodedWidth(), h = pageDecodedHeight();
    std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4);
    pageTakeDecoded(rgba.data());
    image->width = w;
    image->height = h;
    image->bitsPerPixel = bits;
    image->pixels.resize(std::size_t(w) * h);
    for (std::size_t i = 0; i < image->pixels.size(); ++i)
        image->pixels[i] = (std::uint32_t(rgba[4 * i]) << 16) | (rgba[4 * i + 1] << 8) | rgba[4 * i + 2];
    return true;
}

}  // namespace kit
