// Every width of the blit kernels (memmove runs, SSE2, AVX2 where the processor has it, WebAssembly's
// SIMD in the web build) copies the
// same pixels as a per-pixel reference: keyed and unkeyed, same size, doubled widths (which have a
// kernel of their own) and other stretches, in both pixel sizes, with rows of every length around
// the vector widths.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "cpu.h"
#include "ddraw/blit.h"
#include "kitinternal.h"

namespace {

using kit::cpu::Vectors;

template <class T>
struct Image {
    int width, height, stride;
    std::vector<T> pixels;
    Image(int w, int h) : width(w), height(h), stride(w + 3), pixels(std::size_t(stride) * h) {}
    T& at(int x, int y) { return pixels[std::size_t(y) * stride + x]; }
    kit::PixelBuffer view() {
        return {reinterpret_cast<std::uint8_t*>(pixels.data()), width, height, int(stride * sizeof(T)),
                sizeof(T) == 2 ? kit::PixelFormat::RGB565 : kit::PixelFormat::XRGB8888};
    }
};

template <class T>
void randomFill(Image<T>& image, T key, std::mt19937& rng) {
    std::uniform_int_distribution<std::uint32_t> any;
    std::uniform_int_distribution<int> run(1, 70), coin(0, 2);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width;) {
            const bool keys = coin(rng) == 0;
            for (int n = run(rng); n > 0 && x < image.width; --n, ++x) {
                T p = T(any(rng));
                // XRGB keys keep a random top byte, which the comparison ignores.
                if (keys) p = sizeof(T) == 2 ? key : T((p & 0xFF000000u) | key);
                image.at(x, y) = p;
            }
        }
}

template <class T>
class BlitPaths : public ::testing::Test {
protected:
    void TearDown() override { kit::cpu::limitVectors(kit::cpu::Vectors::Avx512); }
};
using Sizes = ::testing::Types<std::uint16_t, std::uint32_t>;
TYPED_TEST_SUITE(BlitPaths, Sizes);

TYPED_TEST(BlitPaths, EveryWidthMatchesThePerPixelReference) {
    using T = TypeParam;
    const T key = sizeof(T) == 2 ? T(0x07E0) : T(0x0000FF00);
    const std::uint32_t colour = sizeof(T) == 2 ? 0xFFFFu : 0x00FFFFFFu;
    std::mt19937 rng(99);
    for (const Vectors level : {Vectors::Portable, Vectors::Sse2, Vectors::Simd128, Vectors::Avx2}) {
        kit::cpu::limitVectors(level);
        if (kit::cpu::allowed() != level) continue;  // a level this build or processor lacks
        for (int w = 1; w <= 70; ++w) {
            const int h = 1 + w % 4;
            Image<T> src(w, h);
            randomFill(src, key, rng);
            // Same size, doubled width, doubled both ways, and a stretch of another ratio.
            const int sizes[4][2] = {{w, h}, {2 * w, h}, {2 * w, 2 * h}, {w + w / 2 + 1, h + 1}};
            for (const auto& size : sizes)
                for (const bool keyed : {true, false}) {
                    Image<T> got(size[0] + 2, size[1]);
                    randomFill(got, key, rng);
                    Image<T> want = got;
                    const RECT d = {1, 0, 1 + size[0], size[1]}, s = {0, 0, w, h};
                    kit::dd::copyPixels(got.view(), d, src.view(), s, keyed, key);
                    for (int y = 0; y < size[1]; ++y)
                        for (int x = 0; x < size[0]; ++x) {
                            const T p = src.at(x * w / size[0], y * h / size[1]);
                            if (!keyed || (p & colour) != key) want.at(1 + x, y) = p;
                        }
                    ASSERT_EQ(got.pixels, want.pixels) << "level " << int(level) << ", " << w << "x" << h << " to "
                                                       << size[0] << "x" << size[1] << (keyed ? " keyed" : "");
                }
        }
    }
}

}  // namespace
