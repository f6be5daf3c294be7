// Blit kernels, one instance per pixel size so that no pixel is dispatched on its format. Keyed
// copies find runs of key pixels and of opaque pixels (SSE2 or 64-bit words at a time) and move
// opaque runs with memmove; stretches use a column map made once per blit and copy repeated rows
// whole when no key pixel can show through.
#include "ddraw/blit.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace kit::dd {
namespace {

// The bits of a pixel that take part in the key comparison: XRGB's top byte is not colour.
template <class T>
constexpr T keyMask = T(~T(0));
template <>
constexpr std::uint32_t keyMask<std::uint32_t> = 0x00FFFFFFu;

template <class T>
inline bool isKey(T pixel, T key) {
    return T(pixel & keyMask<T>) == key;
}

#ifdef __SSE2__

inline __m128i splat(std::uint16_t v) { return _mm_set1_epi16(static_cast<short>(v)); }
inline __m128i splat(std::uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }

// Byte mask (16 bits) of the key pixels among the 16 bytes at p.
inline int keyBits(const std::uint16_t* p, __m128i key, __m128i) {
    return _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), key));
}
inline int keyBits(const std::uint32_t* p, __m128i key, __m128i mask) {
    const __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), mask);
    return _mm_movemask_epi8(_mm_cmpeq_epi32(v, key));
}

// The first x in [x, end) whose pixel is (findKey) or is not (findOpaque) the key; end if none.
template <class T>
int findKey(const T* row, int x, int end, T key) {
    constexpr int lanes = 16 / sizeof(T);
    const __m128i k = splat(key), m = splat(keyMask<T>);
    for (; x + lanes <= end; x += lanes)
        if (const int bits = keyBits(row + x, k, m)) return x + std::countr_zero(unsigned(bits)) / int(sizeof(T));
    for (; x < end; ++x)
        if (isKey(row[x], key)) return x;
    return end;
}

template <class T>
int findOpaque(const T* row, int x, int end, T key) {
    constexpr int lanes = 16 / sizeof(T);
    const __m128i k = splat(key), m = splat(keyMask<T>);
    for (; x + lanes <= end; x += lanes)
        if (const int bits = ~keyBits(row + x, k, m) & 0xFFFF)
            return x + std::countr_zero(unsigned(bits)) / int(sizeof(T));
    for (; x < end; ++x)
        if (!isKey(row[x], key)) return x;
    return end;
}

#else

// Portable scanning: a 64-bit word holds 4 or 2 pixels; a lane equal to the key is found with
// the classic "has a zero lane" test on word ^ key.
template <class T>
constexpr std::uint64_t repeat(T v) {
    std::uint64_t word = 0;
    for (unsigned i = 0; i < 8 / sizeof(T); ++i) word |= std::uint64_t(v) << (i * 8 * sizeof(T));
    return word;
}

template <class T>
int findKey(const T* row, int x, int end, T key) {
    if constexpr (std::endian::native == std::endian::little) {
        constexpr int lanes = 8 / sizeof(T);
        constexpr std::uint64_t mask = repeat<T>(keyMask<T>), low = repeat<T>(1), high = repeat<T>(T(1) << (8 * sizeof(T) - 1));
        const std::uint64_t k = repeat<T>(key);
        for (; x + lanes <= end; x += lanes) {
            std::uint64_t word;
            std::memcpy(&word, row + x, 8);
            const std::uint64_t diff = (word & mask) ^ k;
            // Only lanes above a zero lane can be flagged falsely, so the lowest flag is right.
            if (const std::uint64_t zero = (diff - low) & ~diff & high)
                return x + std::countr_zero(zero) / int(8 * sizeof(T));
        }
    }
    for (; x < end; ++x)
        if (isKey(row[x], key)) return x;
    return end;
}

template <class T>
int findOpaque(const T* row, int x, int end, T key) {
    constexpr int lanes = 8 / sizeof(T);
    const std::uint64_t mask = repeat<T>(keyMask<T>), k = repeat<T>(key);
    for (; x + lanes <= end; x += lanes) {
        std::uint64_t word;
        std::memcpy(&word, row + x, 8);
        if ((word & mask) != k) break;
    }
    for (; x < end; ++x)
        if (!isKey(row[x], key)) return x;
    return end;
}

#endif

template <class T>
T* rowAt(const PixelBuffer& b, int y, int x) {
    return reinterpret_cast<T*>(b.pixels + static_cast<std::ptrdiff_t>(y) * b.pitch) + x;
}

// One row without stretching: runs of key pixels are skipped, opaque runs moved whole.
template <class T>
void keyedRow(T* dest, const T* src, int width, T key) {
    int x = findOpaque(src, 0, width, key);
    while (x < width) {
        const int stop = findKey(src, x, width, key);
        std::memmove(dest + x, src + x, static_cast<std::size_t>(stop - x) * sizeof(T));
        x = findOpaque(src, stop, width, key);
    }
}

// The source column of every destination column, relative to the source rectangle's left edge:
// (x * srcWidth) / destWidth, stepped with a quotient and a remainder so that it is exact.
// The buffer only grows, so a repeated blit allocates nothing.
const std::int32_t* columnMap(int destWidth, int srcWidth) {
    static thread_local std::vector<std::int32_t> map(4096);
    if (static_cast<int>(map.size()) < destWidth) map.resize(static_cast<std::size_t>(destWidth));
    const int step = srcWidth / destWidth, rest = srcWidth % destWidth;
    int column = 0, carry = 0;
    for (int x = 0; x < destWidth; ++x) {
        map[static_cast<std::size_t>(x)] = column;
        column += step;
        carry += rest;
        if (carry >= destWidth) {
            carry -= destWidth;
            ++column;
        }
    }
    return map.data();
}

template <class T>
void copySameSize(const PixelBuffer& to, const RECT& dest, const PixelBuffer& from, const RECT& src, bool keyed,
                  T key) {
    const int width = src.right - src.left, height = src.bottom - src.top;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * sizeof(T);
    // Within one buffer, a destination below its source is walked from the bottom up.
    const bool upward = to.pixels == from.pixels && dest.top > src.top;
    for (int i = 0; i < height; ++i) {
        const int y = upward ? height - 1 - i : i;
        T* d = rowAt<T>(to, dest.top + y, dest.left);
        const T* s = rowAt<T>(from, src.top + y, src.left);
        if (keyed)
            keyedRow(d, s, width, key);
        else
            std::memmove(d, s, rowBytes);
    }
}

template <class T>
void copyStretched(const PixelBuffer& to, const RECT& dest, const PixelBuffer& from, const RECT& src, bool keyed,
                   T key) {
    const int destWidth = dest.right - dest.left, destHeight = dest.bottom - dest.top;
    const int srcWidth = src.right - src.left, srcHeight = src.bottom - src.top;
    const std::size_t rowBytes = static_cast<std::size_t>(destWidth) * sizeof(T);
    const bool across = destWidth != srcWidth;
    const std::int32_t* map = across ? columnMap(destWidth, srcWidth) : nullptr;

    const int step = srcHeight / destHeight, rest = srcHeight % destHeight;
    int row = 0, carry = 0;
    int lastRow = -1;
    bool lastClean = false;  // the last source row drawn held no key pixel
    const T* lastDest = nullptr;
    for (int y = 0; y < destHeight; ++y) {
        T* d = rowAt<T>(to, dest.top + y, dest.left);
        if (row == lastRow && lastClean) {
            std::memcpy(d, lastDest, rowBytes);
        } else {
            const T* s = rowAt<T>(from, src.top + row, src.left);
            const bool clean = !keyed || findKey(s, 0, srcWidth, key) == srcWidth;
            if (!across) {
                if (clean)
                    std::memcpy(d, s, rowBytes);
                else
                    keyedRow(d, s, destWidth, key);
            } else if (clean) {
                for (int x = 0; x < destWidth; ++x) d[x] = s[map[x]];
            } else {
                for (int x = 0; x < destWidth; ++x) {
                    const T pixel = s[map[x]];
                    if (!isKey(pixel, key)) d[x] = pixel;
                }
            }
            lastRow = row;
            lastClean = clean;
        }
        lastDest = d;
        row += step;
        carry += rest;
        if (carry >= destHeight) {
            carry -= destHeight;
            ++row;
        }
    }
}

template <class T>
void copyAs(const PixelBuffer& to, const RECT& dest, const PixelBuffer& from, const RECT& src, bool keyed,
            std::uint32_t key) {
    const T k = T(key & keyMask<T>);
    if (dest.right - dest.left == src.right - src.left && dest.bottom - dest.top == src.bottom - src.top)
        copySameSize<T>(to, dest, from, src, keyed, k);
    else
        copyStretched<T>(to, dest, from, src, keyed, k);
}

template <class T>
void fillAs(const PixelBuffer& to, const RECT& dest, T colour) {
    for (int y = dest.top; y < dest.bottom; ++y) std::fill_n(rowAt<T>(to, y, dest.left), dest.right - dest.left, colour);
}

}  // namespace

void copyPixels(const PixelBuffer& to, const RECT& dest, const PixelBuffer& from, const RECT& src, bool keyed,
                std::uint32_t key) {
    if (to.format == PixelFormat::RGB565)
        copyAs<std::uint16_t>(to, dest, from, src, keyed, key);
    else
        copyAs<std::uint32_t>(to, dest, from, src, keyed, key);
}

void fillPixels(const PixelBuffer& to, const RECT& dest, std::uint32_t colour) {
    if (to.format == PixelFormat::RGB565)
        fillAs<std::uint16_t>(to, dest, static_cast<std::uint16_t>(colour));
    else
        fillAs<std::uint32_t>(to, dest, colour);
}

void fillJunk(const PixelBuffer& to) {
    // Magenta and dark green squares of 8 pixels: nothing the program draws looks like that.
    const bool wide = to.format == PixelFormat::XRGB8888;
    const std::uint32_t colours[2] = {wide ? 0x00FF00FFu : 0xF81Fu, wide ? 0x00004000u : 0x0200u};
    for (int y = 0; y < to.height; ++y)
        for (int x = 0; x < to.width; x += 8) {
            const RECT cell = {x, y, std::min(x + 8, to.width), y + 1};
            fillPixels(to, cell, colours[((x >> 3) ^ (y >> 3)) & 1]);
        }
}

}  // namespace kit::dd
