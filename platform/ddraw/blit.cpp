// Blit kernels, one instance per pixel size so that no pixel is dispatched on its format. Keyed
// copies between two buffers go a vector at a time (AVX2 where the processor has it, else SSE2):
// a vector without key pixels is stored whole, one of key pixels only is skipped, a mixed one is
// merged with the destination. Within one buffer, where rows may overlap, runs of key pixels and
// of opaque pixels are found and opaque runs moved with memmove. Stretches use a column map made
// once per blit (doubling widths are unpacked in vectors instead) and copy a repeated row whole
// when no key pixel can show through; one over its own source works from a copy of the source.
// Without SSE2 (the portable build) the scanners read 64-bit words and rows go by runs.
#include "cpu.h"
#include "ddraw/blit.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#ifdef KIT_SSE2
#include <emmintrin.h>
#endif
#if defined(KIT_X86_VECTORS)
#include <immintrin.h>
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

// The first x in [x, end) whose pixel is the key (wanted true) or is not; end if none.
template <class T>
int scalarFind(const T* row, int x, int end, T key, bool wanted) {
    for (; x < end; ++x)
        if (isKey(row[x], key) == wanted) return x;
    return end;
}

// Scanners for the first pixel in [x, end) that is (findKey) or is not (findOpaque) the key; end
// if none. The portable ones read a 64-bit word of 4 or 2 pixels at a time; a lane equal to the key
// is found with the classic "has a zero lane" test on word ^ key.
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

#ifdef KIT_SSE2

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

// The same with SSE2 vectors of 8 or 4 pixels.
struct Sse2Scan {
    template <class T>
    static int findKey(const T* row, int x, int end, T key) {
        constexpr int lanes = 16 / sizeof(T);
        const __m128i k = splat(key), m = splat(keyMask<T>);
        for (; x + lanes <= end; x += lanes)
            if (const int bits = keyBits(row + x, k, m)) return x + std::countr_zero(unsigned(bits)) / int(sizeof(T));
        return scalarFind(row, x, end, key, true);
    }

    template <class T>
    static int findOpaque(const T* row, int x, int end, T key) {
        constexpr int lanes = 16 / sizeof(T);
        const __m128i k = splat(key), m = splat(keyMask<T>);
        for (; x + lanes <= end; x += lanes)
            if (const int bits = ~keyBits(row + x, k, m) & 0xFFFF)
                return x + std::countr_zero(unsigned(bits)) / int(sizeof(T));
        return scalarFind(row, x, end, key, false);
    }
};

#endif

template <class T>
T* rowAt(const PixelBuffer& b, int y, int x) {
    return reinterpret_cast<T*>(b.pixels + static_cast<std::ptrdiff_t>(y) * b.pitch) + x;
}

// ---- row kernels ------------------------------------------------------------------------------------
// Each keyed one returns true when the source row held no key pixel, so that a stretch may copy a
// repeat of the row whole.

// Runs of key pixels are skipped and opaque runs moved with memmove, so source and destination may
// overlap (within one buffer).
template <class T, class Scan>
bool keyedRuns(T* dest, const T* src, int width, T key) {
    int x = Scan::findOpaque(src, 0, width, key);
    bool clean = x == 0;
    while (x < width) {
        const int stop = Scan::findKey(src, x, width, key);
        std::memmove(dest + x, src + x, static_cast<std::size_t>(stop - x) * sizeof(T));
        clean = clean && stop == width;
        x = Scan::findOpaque(src, stop, width, key);
    }
    return clean;
}

// Destination column x takes source column x / 2, in dest and, unless it is null, in second (the
// next row, when it takes the same source row).
template <class T>
bool doubledScalar(T* dest, T* second, const T* src, int from, int srcWidth, bool keyed, T key) {
    bool clean = true;
    for (int x = from; x < srcWidth; ++x) {
        const T p = src[x];
        if (keyed && isKey(p, key)) {
            clean = false;
            continue;
        }
        dest[2 * x] = dest[2 * x + 1] = p;
        if (second) second[2 * x] = second[2 * x + 1] = p;
    }
    return clean;
}

template <class T>
bool doubledPortable(T* dest, T* second, const T* src, int srcWidth, bool keyed, T key) {
    return doubledScalar(dest, second, src, 0, srcWidth, keyed, key);
}

#ifdef KIT_SSE2

// Lanes of 16 or 32 bits all set where the pixel is the key.
inline __m128i keyLanes(__m128i v, __m128i key, __m128i, std::uint16_t) { return _mm_cmpeq_epi16(v, key); }
inline __m128i keyLanes(__m128i v, __m128i key, __m128i mask, std::uint32_t) {
    return _mm_cmpeq_epi32(_mm_and_si128(v, mask), key);
}
inline __m128i loadVec(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void storeVec(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
// The destination where the key is, the source elsewhere.
inline __m128i merge(__m128i isKey, __m128i dest, __m128i src) {
    return _mm_or_si128(_mm_and_si128(isKey, dest), _mm_andnot_si128(isKey, src));
}

// One vector of pixels; returns the key lanes' byte mask.
template <class T>
inline int keyedVector(T* dest, const T* src, __m128i key, __m128i mask) {
    const __m128i v = loadVec(src);
    const __m128i k = keyLanes(v, key, mask, T());
    const int bits = _mm_movemask_epi8(k);
    if (bits == 0)
        storeVec(dest, v);
    else if (bits != 0xFFFF)
        storeVec(dest, merge(k, loadVec(dest), v));
    return bits;
}

// Source and destination must not overlap: the last vector may go over pixels already done.
template <class T>
bool keyedRowSse2(T* dest, const T* src, int width, T key) {
    constexpr int lanes = 16 / sizeof(T);
    if (width < lanes) return keyedRuns<T, Sse2Scan>(dest, src, width, key);
    const __m128i k = splat(key), m = splat(keyMask<T>);
    int seen = 0, x = 0;
    for (; x + 2 * lanes <= width; x += 2 * lanes) {
        const __m128i a = loadVec(src + x), b = loadVec(src + x + lanes);
        if (_mm_movemask_epi8(_mm_or_si128(keyLanes(a, k, m, T()), keyLanes(b, k, m, T()))) == 0) {
            storeVec(dest + x, a);
            storeVec(dest + x + lanes, b);
            continue;
        }
        seen |= keyedVector(dest + x, src + x, k, m);
        seen |= keyedVector(dest + x + lanes, src + x + lanes, k, m);
    }
    if (x + lanes <= width) {
        seen |= keyedVector(dest + x, src + x, k, m);
        x += lanes;
    }
    if (x < width) seen |= keyedVector(dest + width - lanes, src + width - lanes, k, m);
    return seen == 0;
}

// Stores a doubled vector pair at d: whole, or merged where the key was.
inline void putDoubled(void* d, std::size_t half, __m128i lo, __m128i hi, __m128i klo, __m128i khi, bool merged) {
    std::uint8_t* p = static_cast<std::uint8_t*>(d);
    if (!merged) {
        storeVec(p, lo);
        storeVec(p + half, hi);
    } else {
        storeVec(p, merge(klo, loadVec(p), lo));
        storeVec(p + half, merge(khi, loadVec(p + half), hi));
    }
}

template <class T>
bool doubledSse2(T* dest, T* second, const T* src, int srcWidth, bool keyed, T key) {
    constexpr int lanes = 16 / sizeof(T);
    const __m128i k = splat(key), m = splat(keyMask<T>);
    int seen = 0, x = 0;
    for (; x + lanes <= srcWidth; x += lanes) {
        const __m128i v = loadVec(src + x);
        const __m128i lo = sizeof(T) == 2 ? _mm_unpacklo_epi16(v, v) : _mm_unpacklo_epi32(v, v);
        const __m128i hi = sizeof(T) == 2 ? _mm_unpackhi_epi16(v, v) : _mm_unpackhi_epi32(v, v);
        const __m128i kv = keyed ? keyLanes(v, k, m, T()) : _mm_setzero_si128();
        const int bits = _mm_movemask_epi8(kv);
        seen |= bits;
        if (bits == 0xFFFF) continue;
        const __m128i klo = sizeof(T) == 2 ? _mm_unpacklo_epi16(kv, kv) : _mm_unpacklo_epi32(kv, kv);
        const __m128i khi = sizeof(T) == 2 ? _mm_unpackhi_epi16(kv, kv) : _mm_unpackhi_epi32(kv, kv);
        putDoubled(dest + 2 * x, 16, lo, hi, klo, khi, bits != 0);
        if (second) putDoubled(second + 2 * x, 16, lo, hi, klo, khi, bits != 0);
    }
    return doubledScalar(dest, second, src, x, srcWidth, keyed, key) && seen == 0;
}

#endif  // KIT_SSE2

#if defined(KIT_X86_VECTORS)
#define KIT_AVX2 __attribute__((target("avx2")))

KIT_AVX2 inline __m256i keyLanes256(__m256i v, __m256i key, __m256i, std::uint16_t) {
    return _mm256_cmpeq_epi16(v, key);
}
KIT_AVX2 inline __m256i keyLanes256(__m256i v, __m256i key, __m256i mask, std::uint32_t) {
    return _mm256_cmpeq_epi32(_mm256_and_si256(v, mask), key);
}
KIT_AVX2 inline __m256i load256(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
KIT_AVX2 inline void store256(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }

template <class T>
KIT_AVX2 inline int keyedVector256(T* dest, const T* src, __m256i key, __m256i mask) {
    const __m256i v = load256(src);
    const __m256i k = keyLanes256(v, key, mask, T());
    const int bits = _mm256_movemask_epi8(k);
    if (bits == 0)
        store256(dest, v);
    else if (bits != -1)
        store256(dest, _mm256_blendv_epi8(v, load256(dest), k));
    return bits;
}

template <class T>
KIT_AVX2 bool keyedRowAvx2(T* dest, const T* src, int width, T key) {
    constexpr int lanes = 32 / sizeof(T);
    if (width < lanes) return keyedRowSse2(dest, src, width, key);
    const __m256i k = sizeof(T) == 2 ? _mm256_set1_epi16(static_cast<short>(key)) : _mm256_set1_epi32(static_cast<int>(key));
    const __m256i m = _mm256_set1_epi32(static_cast<int>(0x00FFFFFFu));
    int seen = 0, x = 0;
    for (; x + 2 * lanes <= width; x += 2 * lanes) {
        const __m256i a = load256(src + x), b = load256(src + x + lanes);
        const __m256i any = _mm256_or_si256(keyLanes256(a, k, m, T()), keyLanes256(b, k, m, T()));
        if (_mm256_testz_si256(any, any)) {
            store256(dest + x, a);
            store256(dest + x + lanes, b);
            continue;
        }
        seen |= keyedVector256(dest + x, src + x, k, m);
        seen |= keyedVector256(dest + x + lanes, src + x + lanes, k, m);
    }
    if (x + lanes <= width) {
        seen |= keyedVector256(dest + x, src + x, k, m);
        x += lanes;
    }
    if (x < width) seen |= keyedVector256(dest + width - lanes, src + width - lanes, k, m);
    return seen == 0;
}

KIT_AVX2 inline void putDoubled256(void* d, __m256i lo, __m256i hi, __m256i klo, __m256i khi, bool merged) {
    std::uint8_t* p = static_cast<std::uint8_t*>(d);
    if (!merged) {
        store256(p, lo);
        store256(p + 32, hi);
    } else {
        store256(p, _mm256_blendv_epi8(lo, load256(p), klo));
        store256(p + 32, _mm256_blendv_epi8(hi, load256(p + 32), khi));
    }
}

template <class T>
KIT_AVX2 bool doubledAvx2(T* dest, T* second, const T* src, int srcWidth, bool keyed, T key) {
    constexpr int lanes = 32 / sizeof(T);
    const __m256i k = sizeof(T) == 2 ? _mm256_set1_epi16(static_cast<short>(key)) : _mm256_set1_epi32(static_cast<int>(key));
    const __m256i m = _mm256_set1_epi32(static_cast<int>(0x00FFFFFFu));
    int seen = 0, x = 0;
    for (; x + lanes <= srcWidth; x += lanes) {
        const __m256i v = load256(src + x);
        // Unpacking works within 128-bit halves: the halves are put back in order afterwards.
        const __m256i a = sizeof(T) == 2 ? _mm256_unpacklo_epi16(v, v) : _mm256_unpacklo_epi32(v, v);
        const __m256i b = sizeof(T) == 2 ? _mm256_unpackhi_epi16(v, v) : _mm256_unpackhi_epi32(v, v);
        const __m256i lo = _mm256_permute2x128_si256(a, b, 0x20), hi = _mm256_permute2x128_si256(a, b, 0x31);
        const __m256i kv = keyed ? keyLanes256(v, k, m, T()) : _mm256_setzero_si256();
        const int bits = _mm256_movemask_epi8(kv);
        seen |= bits;
        if (bits == -1) continue;
        const __m256i ka = sizeof(T) == 2 ? _mm256_unpacklo_epi16(kv, kv) : _mm256_unpacklo_epi32(kv, kv);
        const __m256i kb = sizeof(T) == 2 ? _mm256_unpackhi_epi16(kv, kv) : _mm256_unpackhi_epi32(kv, kv);
        const __m256i klo = _mm256_permute2x128_si256(ka, kb, 0x20), khi = _mm256_permute2x128_si256(ka, kb, 0x31);
        putDoubled256(dest + 2 * x, lo, hi, klo, khi, bits != 0);
        if (second) putDoubled256(second + 2 * x, lo, hi, klo, khi, bits != 0);
    }
    return doubledScalar(dest, second, src, x, srcWidth, keyed, key) && seen == 0;
}

#endif

// The kernels of the widest vectors the processor and the limit allow. `runs` may have source and
// destination overlap; the others may not.
template <class T>
struct RowKernels {
    bool (*keyed)(T* dest, const T* src, int width, T key);
    bool (*doubled)(T* dest, T* second, const T* src, int srcWidth, bool keyed, T key);
    bool (*runs)(T* dest, const T* src, int width, T key);
    int (*findKey)(const T* row, int x, int end, T key);
};

template <class T>
RowKernels<T> rowKernels() {
    const cpu::Vectors level = cpu::allowed();
#if defined(KIT_X86_VECTORS)
    if (level >= cpu::Vectors::Avx2)
        return {keyedRowAvx2<T>, doubledAvx2<T>, keyedRuns<T, Sse2Scan>, Sse2Scan::findKey<T>};
#endif
#ifdef KIT_SSE2
    if (level >= cpu::Vectors::Sse2)
        return {keyedRowSse2<T>, doubledSse2<T>, keyedRuns<T, Sse2Scan>, Sse2Scan::findKey<T>};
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
