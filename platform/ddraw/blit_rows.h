// The blits' row kernels, written once: the keyed copy of a row and the doubled row of a stretch to
// twice the width, and the scanners of runs of key pixels, over a lane-width type L that holds one
// instruction set's vector operations, and the scalar pieces they fall back on. Each instruction-set file includes this under its own target
// pragma, so everything kernel-shaped is in an unnamed namespace: each file compiles its own copy for
// its own instructions.
//
// What L provides:
//   Vec                          the vector register type
//   kBytes                       bytes per vector (16 or 32)
//   kAll                         the byte mask of a vector whose every byte is set (as an int)
//   load(p), store(p, v)         unaligned
//   splat(v)                     v in every 16- or 32-bit lane (overloaded on the pixel type)
//   keyLanes(v, key, mask, T())  lanes of T all set where (pixel & mask) == key
//   bits(v)                      the byte mask of v
//   none(v)                      whether v is all zero
//   zero(), either(a, b)         zero, a | b
//   merge(isKey, dest, src)      dest where isKey is set, src elsewhere
//   twice<T>(v, low, high)       the pixels of v's lower and upper half, each twice, in order
//   shortRow(dest, src, width, key)
//                                the keyed row of fewer pixels than one vector holds
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kit::dd {

template <class T>
using KeyedRow = bool (*)(T* dest, const T* src, int width, T key);
template <class T>
using DoubledRow = bool (*)(T* dest, T* second, const T* src, int srcWidth, bool keyed, T key);

// The vector row kernels of one instruction set (see keyedRow and doubledRow below).
template <class T>
struct VectorRows {
    KeyedRow<T> keyed;
    DoubledRow<T> doubled;
};

// The AVX2 rows (blit_avx2.cpp), on x86-64 builds with vectors only.
template <class T>
VectorRows<T> avx2Rows();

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

// The first pixel in [x, end) that is (findKey) or is not (findOpaque) the key, a vector at a time;
// end if none.
template <class L>
struct VectorScan {
    template <class T>
    static int keyBits(const T* p, typename L::Vec key, typename L::Vec mask) {
        return L::bits(L::keyLanes(L::load(p), key, mask, T()));
    }

    template <class T>
    static int findKey(const T* row, int x, int end, T key) {
        constexpr int lanes = L::kBytes / sizeof(T);
        const auto k = L::splat(key), m = L::splat(keyMask<T>);
        for (; x + lanes <= end; x += lanes)
            if (const int bits = keyBits(row + x, k, m)) return x + std::countr_zero(unsigned(bits)) / int(sizeof(T));
        return scalarFind(row, x, end, key, true);
    }

    template <class T>
    static int findOpaque(const T* row, int x, int end, T key) {
        constexpr int lanes = L::kBytes / sizeof(T);
        const auto k = L::splat(key), m = L::splat(keyMask<T>);
        for (; x + lanes <= end; x += lanes)
            if (const int bits = ~keyBits(row + x, k, m) & L::kAll)
                return x + std::countr_zero(unsigned(bits)) / int(sizeof(T));
        return scalarFind(row, x, end, key, false);
    }
};

// ---- row kernels ------------------------------------------------------------------------------------
// Each keyed one returns true when the source row held no key pixel, so that a stretch may copy a
// repeat of the row whole.

// Runs of key pixels are skipped and opaque runs moved with memmove, so source and destination may
// overlap (within one buffer). Scan finds the first key (findKey) or non-key (findOpaque) pixel in
// [x, end), end if none.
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

// One vector of pixels: stored whole without key pixels, skipped if all are the key, else merged
// with the destination. Returns the key lanes' byte mask.
template <class L, class T>
[[gnu::always_inline]] inline int keyedVector(T* dest, const T* src, typename L::Vec key, typename L::Vec mask) {
    const auto v = L::load(src);
    const auto k = L::keyLanes(v, key, mask, T());
    const int bits = L::bits(k);
    if (bits == 0)
        L::store(dest, v);
    else if (bits != L::kAll)
        L::store(dest, L::merge(k, L::load(dest), v));
    return bits;
}

// Rows narrower than a vector. Out of line: inlined into keyedRow, its registers would lengthen
// the prologue of every row.
template <class L, class T>
[[gnu::noinline]] bool shortKeyedRow(T* dest, const T* src, int width, T key) {
    return L::shortRow(dest, src, width, key);
}

// A keyed row, two vectors at a time while both are free of the key. Source and destination must
// not overlap: the last vector may go over pixels already done.
template <class L, class T>
bool keyedRow(T* dest, const T* src, int width, T key) {
    constexpr int lanes = L::kBytes / sizeof(T);
    if (width < lanes) return shortKeyedRow<L>(dest, src, width, key);
    const auto k = L::splat(key), m = L::splat(keyMask<T>);
    int seen = 0, x = 0;
    for (; x + 2 * lanes <= width; x += 2 * lanes) {
        const auto a = L::load(src + x), b = L::load(src + x + lanes);
        if (L::none(L::either(L::keyLanes(a, k, m, T()), L::keyLanes(b, k, m, T())))) {
            L::store(dest + x, a);
            L::store(dest + x + lanes, b);
            continue;
        }
        seen |= keyedVector<L>(dest + x, src + x, k, m);
        seen |= keyedVector<L>(dest + x + lanes, src + x + lanes, k, m);
    }
    if (x + lanes <= width) {
        seen |= keyedVector<L>(dest + x, src + x, k, m);
        x += lanes;
    }
    if (x < width) seen |= keyedVector<L>(dest + width - lanes, src + width - lanes, k, m);
    return seen == 0;
}

// Stores a doubled vector pair at d: whole, or merged where the key was.
template <class L>
[[gnu::always_inline]] inline void putDoubled(void* d, typename L::Vec lo, typename L::Vec hi, typename L::Vec klo,
                                              typename L::Vec khi, bool merged) {
    std::uint8_t* p = static_cast<std::uint8_t*>(d);
    if (!merged) {
        L::store(p, lo);
        L::store(p + L::kBytes, hi);
    } else {
        L::store(p, L::merge(klo, L::load(p), lo));
        L::store(p + L::kBytes, L::merge(khi, L::load(p + L::kBytes), hi));
    }
}

// A row stretched to twice its width, a vector of source pixels at a time, the rest pixel by pixel.
template <class L, class T>
bool doubledRow(T* dest, T* second, const T* src, int srcWidth, bool keyed, T key) {
    constexpr int lanes = L::kBytes / sizeof(T);
    const auto k = L::splat(key), m = L::splat(keyMask<T>);
    int seen = 0, x = 0;
    for (; x + lanes <= srcWidth; x += lanes) {
        const auto v = L::load(src + x);
        typename L::Vec lo, hi;
        L::template twice<T>(v, lo, hi);
        const auto kv = keyed ? L::keyLanes(v, k, m, T()) : L::zero();
        const int bits = L::bits(kv);
        seen |= bits;
        if (bits == L::kAll) continue;
        typename L::Vec klo, khi;
        L::template twice<T>(kv, klo, khi);
        putDoubled<L>(dest + 2 * x, lo, hi, klo, khi, bits != 0);
        if (second) putDoubled<L>(second + 2 * x, lo, hi, klo, khi, bits != 0);
    }
    return doubledScalar(dest, second, src, x, srcWidth, keyed, key) && seen == 0;
}

}  // namespace
}  // namespace kit::dd
