// The SDL backend's pure pieces: key codes, the letterbox rule, menu texts and the rows a present sends.
#include <gtest/gtest.h>

#include <vector>

#include "backend/sdl/sdl_internal.h"
#include "cpu.h"

namespace {

using kit::sdl::letterbox;
using kit::sdl::parseMenuLabel;
using kit::sdl::virtualKey;

TEST(SdlKeys, MapsTheKeysTheProgramAndItsMenusUse) {
    struct Case {
        SDL_Keycode key;
        int vk;
    } cases[] = {
        {SDLK_ESCAPE, 0x1B}, {SDLK_RETURN, 0x0D}, {SDLK_KP_ENTER, 0x0D}, {SDLK_SPACE, 0x20},
        {SDLK_F1, 0x70},     {SDLK_F2, 0x71},     {SDLK_F12, 0x7B},      {SDLK_a, 'A'},
        {SDLK_x, 'X'},       {SDLK_z, 'Z'},       {SDLK_0, '0'},         {SDLK_9, '9'},
        {SDLK_UP, 0x26},     {SDLK_DOWN, 0x28},   {SDLK_KP_0, 0x60},     {SDLK_KP_5, 0x65},
        {SDLK_LALT, 0x12},   {SDLK_RSHIFT, 0x10}, {SDLK_TAB, 0x09},      {SDLK_DELETE, 0x2E},
    };
    for (const Case& c : cases) EXPECT_EQ(virtualKey(c.key), c.vk) << SDL_GetKeyName(c.key);
}

TEST(SdlKeys, UnknownKeysHaveNoCode) {
    for (SDL_Keycode key : {SDL_Keycode(SDLK_F13), SDL_Keycode(SDLK_MENU), SDL_Keycode(SDLK_UNKNOWN),
                            SDL_Keycode(SDLK_AUDIOPLAY), SDL_Keycode(SDLK_EXCLAIM)})
        EXPECT_EQ(virtualKey(key), 0) << SDL_GetKeyName(key);
}

TEST(SdlLetterbox, KeepsTheFrameAspectCentred) {
    struct Case {
        int outW, outH, frameW, frameH;
        SDL_Rect want;
    } cases[] = {
        {1280, 960, 640, 480, {0, 0, 1280, 960}},    // same aspect: the whole output
        {1920, 1080, 640, 480, {240, 0, 1440, 1080}},  // wide screen: bars left and right
        {1024, 768, 640, 400, {0, 64, 1024, 640}},   // wide frame: bars above and below
        {1366, 768, 640, 480, {171, 0, 1024, 768}},  // odd leftover split as SDL does
        {0, 0, 640, 480, {0, 0, 0, 0}},              // no output: nothing to box
    };
    for (const Case& c : cases) {
        SDL_Rect r = letterbox(c.outW, c.outH, c.frameW, c.frameH);
        EXPECT_EQ(r.x, c.want.x) << c.outW << "x" << c.outH;
        EXPECT_EQ(r.y, c.want.y) << c.outW << "x" << c.outH;
        EXPECT_EQ(r.w, c.want.w) << c.outW << "x" << c.outH;
        EXPECT_EQ(r.h, c.want.h) << c.outW << "x" << c.outH;
    }
}

// Rows of widths on either side of the comparison's steps (8 to 128 bytes), in both pixel sizes and at
// every vector level: a change to any one byte, or to two bytes (one on each side of a step), marks
// exactly the pixels from the first changed to the last changed; an unchanged row marks none. The
// bytes around each row differ between the copies, so that reading past either end shows.
TEST(SdlChangedSpan, MarksFromTheFirstChangedPixelToTheLast) {
    using kit::cpu::Vectors;
    struct Restore {
        ~Restore() { kit::cpu::limitVectors(Vectors::Avx512); }
    } restore;
    for (Vectors level : {Vectors::Portable, Vectors::Sse2, Vectors::Avx2}) {
    kit::cpu::limitVectors(level);
    for (int pixelBytes : {2, 4})
        for (int width : {1, 3, 4, 8, 15, 16, 17, 31, 33, 40, 47, 64, 161, 640}) {
            SCOPED_TRACE(::testing::Message() << "level " << int(level) << ", " << width << " pixels of " << pixelBytes << " bytes");
            const int n = width * pixelBytes;
            std::vector<std::uint8_t> before(std::size_t(n) + 128, 0x55), now(before.size(), 0xAA);
            for (int i = 0; i < n; ++i) before[std::size_t(64 + i)] = now[std::size_t(64 + i)] = std::uint8_t(i * 7);
            const std::uint8_t* a = before.data() + 64;
            std::uint8_t* b = now.data() + 64;
            auto span = [&] { return kit::sdl::changedSpan(a, b, width, pixelBytes); };
            const kit::sdl::State::Span none = span();
            EXPECT_GE(none.begin, none.end) << "none changed";
            for (int p = 0; p < n; ++p)
                for (int q : {p, p + 1, p + 31, p + 32, p + 127, p + 128, p + 129, n - 1}) {
                    if (q < p || q >= n) continue;
                    b[p] ^= 0x80;
                    if (q != p) b[q] ^= 0x01;
                    const kit::sdl::State::Span got = span();
                    b[p] ^= 0x80;
                    if (q != p) b[q] ^= 0x01;
                    EXPECT_EQ(got.begin, p / pixelBytes) << "bytes " << p << ".." << q;
                    EXPECT_EQ(got.end, q / pixelBytes + 1) << "bytes " << p << ".." << q;
                    if (::testing::Test::HasFailure()) return;
                }
        }
    }
}

// Every 5-6-5 value widens as the kit's rule says, at every offset of a row (vector steps and the
// pixels after them), and nothing past the row's end is written.
TEST(SdlWidenRow, WidensEveryValueAsTheKitRuleDoes) {
    std::vector<std::uint16_t> all(65536 + 7);
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = std::uint16_t(i * 40503u);  // every value, shuffled
    for (int width : {1, 7, 8, 9, 15, 16, 17, 65536 + 7}) {
        std::vector<std::uint32_t> to(std::size_t(width) + 1, 0xDEADBEEF);
        kit::sdl::widenRow(reinterpret_cast<const std::uint8_t*>(all.data()), reinterpret_cast<std::uint8_t*>(to.data()), width);
        int wrong = 0;
        for (int x = 0; x < width; ++x)
            if (to[std::size_t(x)] != kit::rgb565ToXrgb(all[std::size_t(x)]) && wrong++ < 3)
                ADD_FAILURE() << "width " << width << " at " << x << ": " << std::hex << all[std::size_t(x)] << " became " << to[std::size_t(x)];
        EXPECT_EQ(wrong, 0) << "width " << width;
        EXPECT_EQ(to[std::size_t(width)], 0xDEADBEEFu) << "width " << width;
    }
}

TEST(SdlMenuLabel, StripsMnemonicsAndSplitsShortcuts) {
    struct Case {
        const char* raw;
        const char* text;
        const char* shortcut;
        int mnemonic;
    } cases[] = {
        {"E&xit", "Exit", "", 1},
        {"&Go/stop", "Go/stop", "", 0},
        {"&Change device...", "Change device...", "", 0},
        {"Fish && Chips", "Fish & Chips", "", -1},
        {"A&&B&C", "A&BC", "", 3},
        {"&Open\tCtrl+O", "Open", "Ctrl+O", 0},
        {"Plain", "Plain", "", -1},
        {"Trailing&", "Trailing&", "", -1},
    };
    for (const Case& c : cases) {
        kit::sdl::MenuLabel l = parseMenuLabel(c.raw);
        EXPECT_EQ(l.text, c.text) << c.raw;
        EXPECT_EQ(l.shortcut, c.shortcut) << c.raw;
        EXPECT_EQ(l.mnemonic, c.mnemonic) << c.raw;
    }
}

TEST(SdlMenuPlacement, OpensAtThePointOrFlipsAtTheEdges) {
    struct Case {
        float x, y;
        SDL_FPoint want;
    } cases[] = {
        {100, 100, {100, 100}},  // room enough: at the point
        {600, 100, {440, 100}},  // too far right: to the left of the point
        {100, 420, {100, 320}},  // too low: above the point
        {600, 420, {440, 320}},  // the corner: both
        {480, 380, {480, 380}},  // touches the right and bottom edges exactly: still fits
        {0, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        SDL_FPoint p = kit::sdl::menuPlacement(SDL_FPoint{c.x, c.y}, 160, 100, 640, 480);
        EXPECT_EQ(p.x, c.want.x) << c.x << "," << c.y;
        EXPECT_EQ(p.y, c.want.y) << c.x << "," << c.y;
    }
    // Neither side fits (a menu taller than the window): it keeps to the window's edge.
    SDL_FPoint p = kit::sdl::menuPlacement(SDL_FPoint{50, 60}, 160, 500, 640, 480);
    EXPECT_EQ(p.x, 50);
    EXPECT_EQ(p.y, 0);
}

}  // namespace
