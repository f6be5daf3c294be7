// The SDL backend's pure pieces: key codes, the letterbox rule and menu texts.
#include <gtest/gtest.h>

#include "backend/sdl/sdl_internal.h"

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
