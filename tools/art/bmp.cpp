// Uncompressed BMP files (BITMAPFILEHEADER + BITMAPINFOHEADER, bottom-up rows padded to 4 bytes),
// written field by field in little-endian order so the bytes never depend on the host.
#include <fstream>

#include "art.h"

namespace art {
namespace {

// Builds a complete BMP in a byte vector and writes it to disk in one go. The order of the appends
// is the file layout: headers, then the palette if there is one, then the padded rows. PutHeaders
// computes offsets and sizes before that data exists, so the writers must append exactly the
// amounts it announced.
void Put16(std::vector<std::uint8_t>& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

// Low half first: 0x12345678 becomes 78 56 34 12.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Sizes in the file; they must equal the bytes PutHeaders appends for each header.
constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
// 2835 pixels per metre is 72 dpi, the usual value of paint programs.
constexpr std::uint32_t kPixelsPerMetre = 2835;

// Rounds the row's bits up to whole 32-bit words. Three pixels at 24 bits are 72 bits, (72 + 31) /
// 32 = 3 words, so 12 bytes: 9 of colour and 3 of padding.
std::uint32_t RowStride(int width, int bitsPerPixel) {
    return ((static_cast<std::uint32_t>(width) * bitsPerPixel + 31) / 32) * 4;
}

// The caller still owes 4 bytes per palette entry and height full strides. For 8x8 grey with 256
// entries, the pixels start at 14 + 40 + 1024 = 1078 and the file is 1078 + 64 = 1142 bytes long.
void PutHeaders(std::vector<std::uint8_t>& out, int width, int height, int bitsPerPixel,
                std::uint32_t paletteEntries) {
    const std::uint32_t dataOffset = kFileHeaderSize + kInfoHeaderSize + paletteEntries * 4;
    const std::uint32_t imageSize = RowStride(width, bitsPerPixel) * static_cast<std::uint32_t>(height);
    out.push_back('B');
    out.push_back('M');
    Put32(out, dataOffset + imageSize);
    Put32(out, 0);  // two reserved words
    Put32(out, dataOffset);
    Put32(out, kInfoHeaderSize);
    Put32(out, static_cast<std::uint32_t>(width));
    Put32(out, static_cast<std::uint32_t>(height));  // positive: rows stored bottom-up
    Put16(out, 1);                                    // planes
    Put16(out, static_cast<unsigned>(bitsPerPixel));
    Put32(out, 0);  // BI_RGB, uncompressed
    Put32(out, imageSize);
    Put32(out, kPixelsPerMetre);
    Put32(out, kPixelsPerMetre);
    Put32(out, paletteEntries);  // colours used
    Put32(out, 0);               // all colours important
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // Binary mode keeps a byte of value 10 from being expanded to a line ending of two bytes on
    // Windows.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

}  // namespace

bool WriteBmp24(const std::string& path, const Image& image) {
    std::vector<std::uint8_t> out;
    PutHeaders(out, image.width, image.height, 24, 0);
    const std::uint32_t stride = RowStride(image.width, 24);
    for (int y = image.height - 1; y >= 0; --y) {
        for (int x = 0; x < image.width; ++x) {
            const Rgb& p = image.at(x, y);
            // BMP stores blue first, the reverse of Rgb's member order.
            out.push_back(p.b);
            out.push_back(p.g);
            out.push_back(p.r);
        }
        for (std::uint32_t pad = static_cast<std::uint32_t>(image.width) * 3; pad < stride; ++pad) out.push_back(0);
    }
    return WriteFile(path, out);
}

// Expects width * height levels with no padding between rows; the padding is added here.
bool WriteBmpGrey8(const std::string& path, int width, int height, const std::uint8_t* levelsTopFirst) {
    std::vector<std::uint8_t> out;
    PutHeaders(out, width, height, 8, 256);
    // Entry i is grey level i, so the levels can be stored unchanged as palette indices.
    for (unsigned i = 0; i < 256; ++i) {
        const auto level = static_cast<std::uint8_t>(i);
        out.insert(out.end(), {level, level, level, 0});  // blue, green, red, reserved
    }
    const std::uint32_t stride = RowStride(width, 8);
    for (int y = height - 1; y >= 0; --y) {
        const std::uint8_t* row = levelsTopFirst + static_cast<std::size_t>(y) * width;
        out.insert(out.end(), row, row + width);
        for (std::uint32_t pad = static_cast<std::uint32_t>(width); pad < stride; ++pad) out.push_back(0);
    }
    return WriteFile(path, out);
}

}  // namespace art
