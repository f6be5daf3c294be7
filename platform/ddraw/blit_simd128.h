// The blits' WebAssembly SIMD operations: the lane-width type of blit_rows.h's walk and scanners, 8
// or 4 pixels a vector. Included after blit_rows.h by blit.cpp.
#pragma once
#include "cpu.h"

#ifdef KIT_WASM_SIMD
#include <wasm_simd128.h>

#include <cstdint>

#include "ddraw/blit_rows.h"

namespace kit::dd {
namespace {

// Holds no state: keyedRow, doubledRow and VectorScan take this type as L and call its static
// operations directly.
struct Simd128 {
    using Vec = v128_t;
    static constexpr int kBytes = 16;
    // The bitmask has one bit for each byte, so a vector with all sixteen bytes set reads 0xFFFF.
    // findOpaque also ands with it to drop the higher bits that ~ sets.
    static constexpr int kAll = 0xFFFF;

    static Vec load(const void* p) { return wasm_v128_load(p); }
    static void store(void* p, Vec v) { wasm_v128_store(p, v); }
    static Vec splat(std::uint16_t v) { return wasm_i16x8_splat(static_cast<short>(v)); }
    static Vec splat(std::uint32_t v) { return wasm_i32x4_splat(static_cast<int>(v)); }
    static Vec keyLanes(Vec v, Vec key, Vec, std::uint16_t) { return wasm_i16x8_eq(v, key); }
    // Only the pixel is masked: 0x12FF00FF matches key 0x00FF00FF, while a key with a bit in its
    // top byte matches nothing.
    static Vec keyLanes(Vec v, Vec key, Vec mask, std::uint32_t) { return wasm_i32x4_eq(wasm_v128_and(v, mask), key); }
    static int bits(Vec v) { return static_cast<int>(wasm_i8x16_bitmask(v)); }
    static bool none(Vec v) { return !wasm_v128_any_true(v); }
    static Vec zero() { return wasm_i32x4_const(0, 0, 0, 0); }
    static Vec either(Vec a, Vec b) { return wasm_v128_or(a, b); }
    // Bitselect takes its first operand where the mask is set, hence dest before src.
    static Vec merge(Vec isKey, Vec dest, Vec src) { return wasm_v128_bitselect(dest, src, isKey); }
    template <class T>
    static void twice(Vec v, Vec& low, Vec& high) {
        if constexpr (sizeof(T) == 2) {
            low = wasm_i16x8_shuffle(v, v, 0, 0, 1, 1, 2, 2, 3, 3);
            high = wasm_i16x8_shuffle(v, v, 4, 4, 5, 5, 6, 6, 7, 7);
        } else {
            low = wasm_i32x4_shuffle(v, v, 0, 0, 1, 1);
            high = wasm_i32x4_shuffle(v, v, 2, 2, 3, 3);
        }
    }
    template <class T>
    static bool shortRow(T* dest, const T* src, int width, T key) {
        // Fewer pixels than a vector never enter the scanners' vector loops, so scalarFind does
        // the work.
        return keyedRuns<T, VectorScan<Simd128>>(dest, src, width, key);
    }
};

}  // namespace
}  // namespace kit::dd

#endif  // KIT_WASM_SIMD
