// The blit kernels against a plain per-pixel reference: keyed and unkeyed copies, with and without
// stretching, in both pixel sizes, and the exact row and column mapping of a stretch.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "ddraw/blit.h"
#include "kitinternal.h"

namespace {

using kit::PixelBuffer;
using kit::PixelFormat;

template <class T>
struct Image {
    int width = 0, height = 0, stride = 0;  // stride in pixels, wider than the image to catch overruns
    std::vector<T> pixels;

    Image(int w, int h) : width(w), height(h), stride(w + 5), pixels(std::size_t(stride) * h) {}
    T& at(int x, int y) { return pixels[std::size_t(y) * stride + x]; }
    PixelBuffer view() {
        return {reinterpret_cast<std::uint8_t*>(pixels.data()), width, height, int(stride * sizeof(T)),
                sizeof(T) == 2 ? PixelFormat::RGB565 : PixelFormat::XRGB8888};
    }
};

template <class T>
constexpr std::uint32_t colourBits = sizeof(T) == 2 ? 0xFFFFu : 0x00FFFFFFu;

// Destination column x takes source column src.left + ((x - dest.left) * srcWidth) / destWidth.
template <class T>
void referenceCopy(Image<T>& to, const RECT& d, Image<T>& from, const RECT& s, bool keyed, std::uint32_t key) {
    const long dw = d.right - d.left, dh = d.bottom - d.top, sw = s.right - s.left, sh = s.bottom - s.top;
    for (long y = 0; y < dh; ++y)
        for (long x = 0; x < dw; ++x) {
            const T p = from.at(int(s.left + x * sw / dw), int(s.top + y * sh / dh));
            if (keyed && (p & colourBits<T>) == (key & colourBits<T>)) continue;
            to.at(int(d.left + x), int(d.top + y)) = p;
        }
}

// Pixels in runs, about a third of them key-coloured; XRGB pixels get random top bytes that the
// key comparison must ignore.
template <class T>
void fillRuns(Image<T>& image, std::uint32_t key, std::mt19937& rng) {
    std::uniform_int_distribution<int> runLength(1, 40), coin(0, 2);
    std::uniform_int_distribution<std::uint32_t> any;
    for (int y = 0; y < image.height; ++y) {
        int x = 0;
        while (x < image.width) {
            const bool keyRun = coin(rng) == 0;
            for (int n = runLength(rng); n > 0 && x < image.width; --n, ++x) {
                std::uint32_t p = any(rng);
                if (keyRun) p = (p & ~colourBits<T>) | key;
                else if ((p & colourBits<T>) == key) p ^= 1;
                image.at(x, y) = T(p);
            }
        }
    }
}

RECT randomRect(int width, int height, std::mt19937& rng) {
    std::uniform_int_distribution<int> xs(0, width - 1), ys(0, height - 1);
    const int left = xs(rng), top = ys(rng);
    std::uniform_int_distribution<int> ws(1, width - left), hs(1, height - top);
    return {left, top, left + ws(rng), top + hs(rng)};
}

template <class T>
class BlitKernel : public ::testing::Test {};
using PixelSizes = ::testing::Types<std::uint16_t, std::uint32_t>;
TYPED_TEST_SUITE(BlitKernel, PixelSizes);

TYPED_TEST(BlitKernel, CopiesMatchTheReferenceOnRandomRectanglesAndScales) {
    using T = TypeParam;
    std::mt19937 rng(sizeof(T) * 7919);
    const std::uint32_t key = sizeof(T) == 2 ? 0x07E0 : 0x0000FF00;
    std::uniform_int_distribution<int> sizes(1, 300);
    for (int round = 0; round < 300; ++round) {
        Image<T> src(sizes(rng), sizes(rng));
        fillRuns(src, key, rng);
        const RECT s = randomRect(src.width, src.height, rng);
        // Destination sizes from a third of the source up to three times it, or exactly the same.
        std::uniform_int_distribution<int> scale(1, 9);
        int dw = s.right - s.left, dh = s.bottom - s.top;
        if (round % 3 != 0) {
            dw = std::max(1, dw * scale(rng) / 3);
            dh = std::max(1, dh * scale(rng) / 3);
        }
        Image<T> got(dw + 17, dh + 9), want(dw + 17, dh + 9);
        fillRuns(got, key, rng);
        want.pixels = got.pixels;
        const RECT d = {7, 4, 7 + dw, 4 + dh};
        const bool keyed = round % 2 == 0;

        kit::dd::copyPixels(got.view(), d, src.view(), s, keyed, key);
        referenceCopy(want, d, src, s, keyed, key);
        ASSERT_EQ(got.pixels, want.pixels) << "round " << round << " src " << s.left << "," << s.top << " "
                                           << s.right - s.left << "x" << s.bottom - s.top << " -> " << dw << "x"
                                           << dh << (keyed ? " keyed" : "");
    }
}

TYPED_TEST(BlitKernel, KeyedCopyOverAnImageWithoutKeyPixelsCopiesEverything) {
    using T = TypeParam;
    std::mt19937 rng(5);
    Image<T> src(640, 48), got(1280, 96), want(1280, 96);
    const std::uint32_t key = 0x1234;
    fillRuns(src, 0x4321, rng);  // runs of another colour: no pixel is the key
    for (auto& p : src.pixels)
        if ((p & colourBits<T>) == key) p ^= 1;
    const RECT s = {0, 0, 640, 48};
    for (const RECT d : {RECT{0, 0, 640, 48}, RECT{0, 0, 1280, 96}, RECT{0, 0, 640, 96}}) {
        kit::dd::copyPixels(got.view(), d, src.view(), s, true, key);
        referenceCopy(want, d, src, s, false, 0);
        ASSERT_EQ(got.pixels, want.pixels) << d.right << "x" << d.bottom;
    }
}

// Overlapping copies within one buffer behave as if the source were read first.
TYPED_TEST(BlitKernel, OverlappingSameSizeCopyWithinOneBuffer) {
    using T = TypeParam;
    Image<T> image(20, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) image.at(x, y) = T(y * 20 + x + 1);
    Image<T> want = image;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) want.at(x + 3, y + 4) = image.at(x, y);
    kit::dd::copyPixels(image.view(), RECT{3, 4, 13, 14}, image.view(), RECT{0, 0, 10, 10}, false, 0);
    EXPECT_EQ(image.pixels, want.pixels);
}

// A stretch over its own source (grown, shrunk, doubled; keyed and not) draws what the same stretch
// from an untouched copy of the source draws.
TYPED_TEST(BlitKernel, OverlappingStretchWithinOneBufferReadsTheSourceAsItWas) {
    using T = TypeParam;
    struct Case {
        RECT dest, src;
    };
    const Case cases[] = {
        {{2, 3, 30, 25}, {0, 0, 14, 11}},   // doubled both ways, down and right
        {{0, 0, 20, 14}, {5, 4, 15, 11}},   // doubled, up and left
        {{1, 1, 24, 30}, {0, 0, 17, 17}},   // grown by another ratio
        {{0, 2, 9, 12}, {3, 0, 30, 30}},    // shrunk
    };
    for (const Case& c : cases)
        for (const bool keyed : {false, true}) {
            Image<T> image(32, 32);
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x) image.at(x, y) = (x + y) % 5 == 0 ? T(7) : T(y * 32 + x + 100);
            Image<T> want = image, untouched = image;
            kit::dd::copyPixels(want.view(), c.dest, untouched.view(), c.src, keyed, 7);
            kit::dd::copyPixels(image.view(), c.dest, image.view(), c.src, keyed, 7);
            EXPECT_EQ(image.pixels, want.pixels) << "to " << c.dest.left << "," << c.dest.top << (keyed ? " keyed" : "");
        }
}

TYPED_TEST(BlitKernel, FillWritesOnlyTheRectangle) {
    using T = TypeParam;
    Image<T> image(9, 7), want(9, 7);
    for (int y = 2; y < 5; ++y)
        for (int x = 1; x < 8; ++x) want.at(x, y) = T(0xABCD);
    kit::dd::fillPixels(image.view(), RECT{1, 2, 8, 5}, 0xABCD);
    EXPECT_EQ(image.pixels, want.pixels);
}

// Exact mapping of columns (a one-row source numbered 0, 1, 2, ...) and of rows (one column), for
// the program's stretches: the background to bigger windows and the text window's vertical stretch.
TEST(BlitStretch, ColumnsAndRowsTakeTheFlooredProportionalSource) {
    struct Case {
        int source, dest;
    };
    const Case cases[] = {{640, 1280}, {640, 800}, {640, 333}, {160, 162}, {160, 352}, {160, 7}, {3, 1000}, {1, 5}};
    for (const Case& c : cases) {
        Image<std::uint32_t> row(c.source, 1), column(1, c.source);
        for (int i = 0; i < c.source; ++i) row.at(i, 0) = column.at(0, i) = std::uint32_t(i);
        Image<std::uint32_t> wide(c.dest, 1), tall(1, c.dest);
        kit::dd::copyPixels(wide.view(), RECT{0, 0, c.dest, 1}, row.view(), RECT{0, 0, c.source, 1}, false, 0);
        kit::dd::copyPixels(tall.view(), RECT{0, 0, 1, c.dest}, column.view(), RECT{0, 0, 1, c.source}, false, 0);
        for (int i = 0; i < c.dest; ++i) {
            const std::uint32_t want = std::uint32_t(std::int64_t(i) * c.source / c.dest);
            ASSERT_EQ(wide.at(i, 0), want) << c.source << " -> " << c.dest << " column " << i;
            ASSERT_EQ(tall.at(0, i), want) << c.source << " -> " << c.dest << " row " << i;
        }
    }
}

}  // namespace
