// Blit kernels, one instance per pixel size so that no pixel is dispatched on its format. Keyed
// copies between two buffers go a vector at a time (AVX2 where the processor has it, else SSE2, or
// WebAssembly's SIMD; the row walk is blit_rows.h's): a vector without key pixels is stored whole, one of key pixels
// only is skipped, a mixed one is merged with the destination. Within one buffer, where rows may
// overlap, runs of key pixels and of opaque pixels are found and opaque runs moved with memmove.
// Stretches use a column map made once per blit (doubling widths are unpacked in vectors instead)
// and copy a repeated row whole when no key pixel can show through; one over its own source works
// from a copy of the source. Without SSE2 (the portable build) the scanners read 64-bit words and
// rows go by runs.
#include "cpu.h"
#include "ddraw/blit.h"
#include "ddraw/blit_rows.h"
#include "ddraw/blit_simd128.h"
#include "ddraw/blit_sse2.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace kit::dd {
namespace {

// The portable build's scanners for the first pixel in [x, end) that is (findKey) or is not
// (findOpaque) the key, end if none. They read a 64-bit word of 4 or 2 pixels at a time; a lane
// equal to the key is found with the classic "has a zero lane" test on word ^ key.
struct PortableScan {
    template <class T>
    static constexpr std::uint64_t repeat(T v) {
        std::uint64_t word = 0;
        for (unsigned i = 0; i < 8 / sizeof(T); ++i) word |= std::uint64_t(v) << (i * 8 * sizeof(T));
        return word;
    }

    template <class T>
    static int findKey(const T* row, int x, int end, T key) {
        if constexpr (std::endian::native == std::endian::little) {
            constexpr int lanes = 8 / sizeof(T);
            constexpr std::uint64_t mask = repeat<T>(keyMask<T>), low = repeat<T>(1),
                                    high = repeat<T>(T(T(1) << (8 * sizeof(T) - 1)));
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
        return scalarFind(row, x, end, key, true);
    }

    template <class T>
    static int findOpaque(const T* row, int x, int end, T key) {
        constexpr int lanes = 8 / sizeof(T);
        const std::uint64_t mask = repeat<T>(keyMask<T>), k = repeat<T>(key);
        for (; x + lanes <= end; x += lanes) {
            std::uint64_t word;
            std::memcpy(&word, row + x, 8);
            if ((word & mask) != k) break;
        }
        return scalarFind(row, x, end, key, false);
    }
};

template <class T>
T* rowAt(const PixelBuffer& b, int y, int x) {
    return reinterpret_cast<T*>(b.pixels + static_cast<std::ptrdiff_t>(y) * b.pitch) + x;
}

// The doubled row of the portable build, a pixel at a time.
template <class T>
bool doubledPortable(T* dest, T* second, const T* src, int srcWidth, bool keyed, T key) {
    return doubledScalar(dest, second, src, 0, srcWidth, keyed, key);
}

// The kernels of the widest vectors the processor and the limit allow. `runs` may have source and
// destination overlap; the others may not.
template <class T>
struct RowKernels {
    KeyedRow<T> keyed;
    DoubledRow<T> doubled;
    KeyedRow<T> runs;
    int (*findKey)(const T* row, int x, int end, T key);
};

template <class T>
RowKernels<T> rowKernels() {
    [[maybe_unused]] const cpu::Vectors level = cpu::allowed();  // unused in the portable build
#if defined(KIT_X86_VECTORS)
    if (level >= cpu::Vectors::Avx2) {
        const VectorRows<T> rows = avx2Rows<T>();
        return {rows.keyed, rows.doubled, keyedRuns<T, Sse2Scan>, Sse2Scan::findKey<T>};
    }
#endif
#ifdef KIT_WASM_SIMD
    if (level >= cpu::Vectors::Simd128) {
        using Scan = VectorScan<Simd128>;
        return {keyedRow<Simd128, T>, doubledRow<Simd128, T>, keyedRuns<T, Scan>, Scan::findKey<T>};
    }
#endif
#ifdef KIT_SSE2
    if (level >= cpu::Vectors::Sse2)
        return {keyedRow<Sse2, T>, doubledRow<Sse2, T>, keyedRuns<T, Sse2Scan>, Sse2Scan::findKey<T>};
#endif
    return {keyedRuns<T, PortableScan>, doubledPortable<T>, keyedRuns<T, PortableScan>, PortableScan::findKey<T>};
}

template <class T>
void copySameSize(const PixelBuffer& to, const RECT& dest, const PixelBuffer& from, const RECT& src, bool keyed,
                  T key) {
    const int width = src.right - src.left, height = src.bottom - src.top;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * sizeof(T);
    // Within one buffer, a destination below its source is walked from the bottom up, and rows
    // may overlap, so only the run kernel (memmove) is safe.
    const bool within = to.pixels == from.pixels;
    const bool upward = within && dest.top > src.top;
    const RowKernels<T> kernels = rowKernels<T>();
    const auto keyedRow = within ? kernels.runs : kernels.keyed;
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

// The source and destination do not overlap (copyPixels stages an overlapping source), so the
// vector kernels apply.
template <class T>
void copyStretched(const PixelBuffer& to, const RECT& dest, const PixelBuffer& from, const RECT& src, bool keyed,
                   T key) {
    const int destWidth = dest.right - dest.left, destHeight = dest.bottom - dest.top;
    const int srcWidth = src.right - src.left, srcHeight = src.bottom - src.top;
    const std::size_t rowBytes = static_cast<std::size_t>(destWidth) * sizeof(T);
    const bool across = destWidth != srcWidth;
    const bool doubled = destWidth == 2 * srcWidth;
    const std::int32_t* map = across && !doubled ? columnMap(destWidth, srcWidth) : nullptr;
    const RowKernels<T> kernels = rowKernels<T>();

    const int step = srcHeight / destHeight, rest = srcHeight % destHeight;
    int row = 0, carry = 0;
    const auto advance = [&] {
        row += step;
        carry += rest;
        if (carry >= destHeight) {
            carry -= destHeight;
            ++row;
        }
    };
    int lastRow = -1;
    bool lastClean = false;  // the last source row drawn held no key pixel
    const T* lastDest = nullptr;
    for (int y = 0; y < destHeight; ++y, advance()) {
        T* d = rowAt<T>(to, dest.top + y, dest.left);
        if (row == lastRow && lastClean) {
            std::memcpy(d, lastDest, rowBytes);
            lastDest = d;
            continue;
        }
        const T* s = rowAt<T>(from, src.top + row, src.left);
        bool clean = true;
        if (doubled) {
            // A next row of the same source row gets the same pixels: both are written in one pass.
            T* second = step == 0 && carry + rest < destHeight && y + 1 < destHeight
                            ? rowAt<T>(to, dest.top + y + 1, dest.left)
                            : nullptr;
            clean = kernels.doubled(d, second, s, srcWidth, keyed, key);
            if (second) {
                ++y;
                advance();
                d = second;
            }
        } else if (!across) {
            if (keyed)
                clean = kernels.keyed(d, s, destWidth, key);
            else
                std::memcpy(d, s, rowBytes);
        } else if (!keyed || kernels.findKey(s, 0, srcWidth, key) == srcWidth) {
            for (int x = 0; x < destWidth; ++x) d[x] = s[map[x]];
        } else {
            clean = false;
            for (int x = 0; x < destWidth; ++x) {
                const T pixel = s[map[x]];
                if (!isKey(pixel, key)) d[x] = pixel;
            }
        }
        lastRow = row;
        lastClean = clean;
        lastDest = d;
    }
}

bool overlap(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

template <class T>
void copyAs(const PixelBuffer& to, const RECT& dest, const PixelBuffer& from, const RECT& src, bool keyed,
            std::uint32_t key) {
    const T k = T(key & keyMask<T>);
    if (dest.right - dest.left == src.right - src.left && dest.bottom - dest.top == src.bottom - src.top) {
        copySameSize<T>(to, dest, from, src, keyed, k);
        return;
    }
    if (to.pixels != from.pixels || !overlap(dest, src)) {
        copyStretched<T>(to, dest, from, src, keyed, k);
        return;
    }
    // A stretch over its own source reads rows it has already written: it works from a copy of the
    // source, kept per thread (it only grows).
    static thread_local std::vector<std::uint8_t> staged;
    const int width = src.right - src.left, height = src.bottom - src.top;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * sizeof(T);
    staged.resize(std::max(staged.size(), rowBytes * static_cast<std::size_t>(height)));
    for (int y = 0; y < height; ++y) std::memcpy(staged.data() + rowBytes * y, rowAt<T>(from, src.top + y, src.left), rowBytes);
    const PixelBuffer copy{staged.data(), width, height, static_cast<int>(rowBytes), from.format};
    copyStretched<T>(to, dest, copy, RECT{0, 0, width, height}, keyed, k);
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
