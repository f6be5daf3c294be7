// Fused spans: what they read (texture planes, kept per thread for the last texture) and which
// kernels run them, the widest the processor has (AVX-512, else AVX2, else none).
#include "vectors.h"
#include <cstring>

#include "d3d/raster_fused.h"

namespace kit::d3d::spans {

void makePlanes(const std::uint32_t* texels, int width, int height, Planes* out) {
    out->height = height;
    for (int y = 0; y < height && y < kMaxPlaneRows; ++y)
        for (int k = 0; k < 16; ++k) {
            const std::uint32_t t = texels[y * width + (k & (width - 1))];
            out->rows[y][0][k] = static_cast<std::uint8_t>(t);
            out->rows[y][1][k] = static_cast<std::uint8_t>(t >> 8);
            out->rows[y][2][k] = static_cast<std::uint8_t>(t >> 16);
        }
}

namespace {
// The planes of the last texture asked for, with a copy of its texels to tell it from another
// texture that lands at the same address.
struct PlaneCache {
    std::uint32_t texels[kMaxPlaneWidth * kMaxPlaneRows];
    int width = 0, height = 0;
    unsigned version = 0;
    Planes planes;
};
thread_local PlaneCache cache;
}  // namespace

const Planes* cachedPlanes(const std::uint32_t* texels, int width, int height, unsigned* version) {
    if (width > kMaxPlaneWidth || height > kMaxPlaneRows) return nullptr;
    const std::size_t bytes = static_cast<std::size_t>(width) * height * sizeof(std::uint32_t);
    if (cache.version == 0 || cache.width != width || cache.height != height || std::memcmp(cache.texels, texels, bytes) != 0) {
        std::memcpy(cache.texels, texels, bytes);
        cache.width = width;
        cache.height = height;
        makePlanes(texels, width, height, &cache.planes);
        if (++cache.version == 0) ++cache.version;
    }
    *version = cache.version;
    return &cache.planes;
}

unsigned planesVersion() { return cache.version; }

namespace {
int levelLimit = 2;

int processorLevel() {
#if defined(KIT_X86_VECTORS)
    static const int level = __builtin_cpu_supports("avx512bw") ? 2 : __builtin_cpu_supports("avx2") ? 1 : 0;
    return level;
#else
    return 0;
#endif
}
}  // namespace

void prepareFused(std::uint32_t du, std::uint16_t mulR, std::uint16_t mulG, std::uint16_t mulB, FusedTriangle* out) {
    out->mulR = mulR;
    out->mulG = mulG;
    out->mulB = mulB;
    out->du = du;
}

void limitFused(int level) { levelLimit = level; }
int fusedLevels() { return processorLevel(); }

FusedFns selectFused(PixelFormat format, Blend blend, bool dither) {
    const int level = processorLevel() < levelLimit ? processorLevel() : levelLimit;
    if (level >= 2) return fused::avx512Kernels(format, blend, dither);
    if (level >= 1) return fused::avx2Kernels(format, blend, dither);
    return {};
}

}  // namespace kit::d3d::spans
