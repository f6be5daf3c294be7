// A module of about a kilobyte that declares 2 GiB once unpacked, for the tests that a module never
// costs more than a little beyond its size: the packed form's "MUSE" header (magic, file size,
// CRC-32 and length of the packed data, unpacked length), then a zlib stream of an "AM  " module's
// first bytes and zeros.
#pragma once
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace e2e {

inline std::string packedModule() {
    std::vector<unsigned char> inner(1 << 20, 0);
    std::memcpy(inner.data(), "AM  ", 4);
    uLongf packedSize = compressBound(static_cast<uLong>(inner.size()));
    std::vector<unsigned char> packed(packedSize);
    if (compress2(packed.data(), &packedSize, inner.data(), static_cast<uLong>(inner.size()), 9) != Z_OK) return {};
    packed.resize(packedSize);
    std::string m = "MUSE\xDE\xAD\xBE\xAF";
    auto put32 = [&m](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) m.push_back(static_cast<char>(v >> (8 * i)));
    };
    put32(static_cast<std::uint32_t>(24 + packed.size()));
    put32(static_cast<std::uint32_t>(crc32(0, packed.data(), static_cast<uInt>(packed.size()))));
    put32(static_cast<std::uint32_t>(packed.size()));
    put32(0x7FFFFFFF);
    m.append(reinterpret_cast<const char*>(packed.data()), packed.size());
    return m;
}

// The largest resident size of the children waited for so far, in KiB.
inline long childrenPeakKib() {
    rusage usage = {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
}

}  // namespace e2e
