// The firework end to end: its size at the burst moment, and how it grows and fades, seen as
// the difference between a run with it moving and one where it never moves (same text window).
#include "tests/e2e/harness.h"
#include "tests/e2e/image.h"

using Trace = e2e::Run;

namespace {

struct Glow {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    long pixels = 0;
    double added = 0;      // brightness added, summed over the channels
    int brightest = 0;     // the largest red value among changed pixels
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

Glow glow(const e2e::Image& lit, const e2e::Image& dark) {
    Glow g;
    for (int y = 0; y < lit.height; ++y)
        for (int x = 0; x < lit.width; ++x) {
            const std::uint8_t *p = lit.at(x, y), *q = dark.at(x, y);
            int add = (p[0] - q[0]) + (p[1] - q[1]) + (p[2] - q[2]);
            if (add <= 0) continue;
            ++g.pixels;
            g.added += add;
            g.left = std::min(g.left, x);
            g.top = std::min(g.top, y);
            g.right = std::max(g.right, x + 1);
            g.bottom = std::max(g.bottom, y + 1);
            g.brightest = std::max<int>(g.brightest, p[0]);
        }
    return g;
}

}  // namespace

TEST(Firework, BurstsGrowsAndFades) {
    // Clock 60 s, 10 ms a frame: the first step restarts the burst, whose moment comes at 61 s,
    // rendered in frame 101. Frames 131, 251 and 401 are 0.3, 1.5 and 3.0 s into the burst.
    const std::string captures = "at 100 capture a.png\nat 101 capture b.png\nat 131 capture c.png\n"
                                 "at 251 capture d.png\nat 401 capture e.png\nat 401 key escape\n";
    e2e::Options moving, still;
    moving.scenario = "clock 60000 10\n" + captures;
    still.scenario = "clock 60000 10\nat 0 key return\n" + captures;
    Trace m = e2e::run(moving), s = e2e::run(still);
    ASSERT_EQ(m.exitCode, 0) << m.dump();
    ASSERT_EQ(s.exitCode, 0) << s.dump();
    auto pair = [&](const char* n) {
        return glow(e2e::loadPng((m.dir / n).string()), e2e::loadPng((s.dir / n).string()));
    };
    Glow rising = pair("a.png"), start = pair("b.png"), early = pair("c.png"), mid = pair("d.png"), late = pair("e.png");

    EXPECT_EQ(rising.pixels, 0) << "the rise is unseen";
    // At the burst moment all 100 squares lie on the centre: one blob, 2 x 0.7788 / 39.97 of the
    // width across, stretched to 4/3 in full screen; a hundred of them add up to full red.
    EXPECT_NEAR(start.width(), 25, 1);
    EXPECT_NEAR(start.height(), 19, 1);
    EXPECT_NEAR((start.left + start.right) / 2.0, 320, 1.5);
    EXPECT_NEAR((start.top + start.bottom) / 2.0, 240, 1.5);
    EXPECT_EQ(start.brightest, 255);

    EXPECT_GT(early.width(), 10 * start.width()) << "the particles fly apart";
    EXPECT_LT(late.added, mid.added / 2) << "and fade";
    EXPECT_GT(late.pixels, 0);
}

TEST(Firework, EveryRunDrawsTheSameBurst) {
    e2e::Options o;
    o.scenario = "at 90 capture a.png\nat 90 key escape\n";
    Trace a = e2e::run(o);
    Trace b = e2e::run(o);
    auto x = e2e::loadPng((a.dir / "a.png").string());
    auto y = e2e::loadPng((b.dir / "a.png").string());
    ASSERT_TRUE(x.ok() && y.ok());
    EXPECT_EQ(e2e::differingPixels(x, y, 0, 0, x.width, x.height), 0);
}

// Without its texture each particle is a plain square: at the burst moment, when all of them lie on
// the centre, the glow fills its whole rectangle, where the texture's round glow leaves the corners.
TEST(Firework, MissingParticleTextureDrawsPlainSquares) {
    Glow burst[2];  // textured, plain
    for (int plain = 0; plain < 2; ++plain) {
        const std::string fault = plain ? "fail no-resource:firework.bmp 0 0\n" : "";
        e2e::Options moving, still;
        moving.scenario = fault + "clock 60000 10\nat 101 capture b.png\nat 102 key escape\n";
        still.scenario = fault + "clock 60000 10\nat 0 key return\nat 101 capture b.png\nat 102 key escape\n";
        Trace m = e2e::run(moving), s = e2e::run(still);
        ASSERT_EQ(m.exitCode, 0) << m.dump();
        EXPECT_EQ(m.count("msgbox"), 0) << m.dump();
        EXPECT_EQ(m.frames(), 102);
        burst[plain] = glow(e2e::loadPng((m.dir / "b.png").string()), e2e::loadPng((s.dir / "b.png").string()));
    }
    const Glow &textured = burst[0], &plain = burst[1];
    ASSERT_GT(plain.pixels, 0);
    EXPECT_EQ(plain.pixels, long(plain.width()) * plain.height()) << "a solid rectangle";
    EXPECT_LT(textured.pixels, long(textured.width()) * textured.height()) << "a round glow";
    EXPECT_EQ(plain.brightest, 255);
}
