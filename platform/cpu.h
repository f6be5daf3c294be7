// Which vector kernels the kit's pixel work uses: what this build compiles, what the processor has,
// and a limit for tests. QUILL_PORTABLE (the CMake option of that name) compiles none, for
// processors without SSE2; every level draws the same pixels.
#pragma once

#if defined(__SSE2__) && !defined(QUILL_PORTABLE)
#define KIT_SSE2 1
#endif
#if defined(__x86_64__) && defined(__GNUC__) && !defined(QUILL_PORTABLE)
#define KIT_X86_VECTORS 1
#endif
// WebAssembly's 128-bit SIMD (-msimd128): every browser the web build targets runs it, so a build
// with it has no run-time probe.
#if defined(__wasm_simd128__) && !defined(QUILL_PORTABLE)
#define KIT_WASM_SIMD 1
#endif

// The code between KIT_TARGET_BEGIN("avx2") and KIT_TARGET_END is compiled for those instruction
// sets, the rest of the file for the baseline. GCC takes a target pragma; clang ignores that pragma
// and takes the target attribute, pushed onto every function in between.
#define KIT_PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#define KIT_TARGET_BEGIN(features) \
    KIT_PRAGMA(clang attribute push(__attribute__((target(features))), apply_to = function))
#define KIT_TARGET_END KIT_PRAGMA(clang attribute pop)
#else
#define KIT_TARGET_BEGIN(features) KIT_PRAGMA(GCC push_options) KIT_PRAGMA(GCC target(features))
#define KIT_TARGET_END KIT_PRAGMA(GCC pop_options)
#endif

namespace kit::cpu {

// Each x86 level includes the ones before it. Blits use SSE2 or AVX2 vectors (AVX-512 runs their
// AVX2 kernels); the rasterizer's fused spans need AVX2 or AVX-512. Simd128 is WebAssembly's, with
// blit rows and fused spans of its own: a WebAssembly build has it and no x86 level, and on x86 a
// limit of Simd128 means SSE2.
enum class Vectors { Portable, Sse2, Simd128, Avx2, Avx512 };

// The widest the processor has among those this build compiles.
Vectors available();
// What kernels chosen from now on may use: available(), cut to the limit below.
Vectors allowed();
// For tests: the widest level kernels chosen from now on may use (Vectors::Avx512 cuts nothing).
void limitVectors(Vectors widest);

}  // namespace kit::cpu
