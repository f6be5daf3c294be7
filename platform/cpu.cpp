// The processor-feature probe, made once, and the test limit over it.
#include "cpu.h"

#include <algorithm>

namespace kit::cpu {
namespace {

Vectors probe() {
#if defined(KIT_X86_VECTORS)
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) return Vectors::Avx512;
    if (__builtin_cpu_supports("avx2")) return Vectors::Avx2;
#endif
#if defined(KIT_WASM_SIMD)
    return Vectors::Simd128;
#elif defined(KIT_SSE2)
    return Vectors::Sse2;
#else
    return Vectors::Portable;
#endif
}

Vectors limit = Vectors::Avx512;

}  // namespace

Vectors available() {
    static const Vectors level = probe();
    return level;
}

Vectors allowed() { return std::min(available(), limit); }

void limitVectors(Vectors widest) { limit = widest; }

}  // namespace kit::cpu
