// What the benchmark files share: the three display set-ups measured, the program's environment
// built on the headless backend for one of them, the same frame composed with SDL2's own software
// paths (the peer), and the allocation counter.
#pragma once
#include <cstdint>
#include <string>

#include "windows.h"

namespace bench {

// A render target the intro draws into: full screen in a display mode, or a window's client area.
struct Setup {
    const char* name;  // "640x480x16"
    int width, height, depth;
    bool windowed;
};
constexpr Setup kSetups[] = {
    {"640x480x16", 640, 480, 16, false},
    {"640x480x32", 640, 480, 32, false},
    {"1280x960x32", 1280, 960, 32, true},
};

// ---- the program on the headless backend (program_env.cpp) -------------------------------------------

// Makes the program's environment (framework object, scene device, canvas) the one of `setup`,
// rebuilding it when another one is current, with the burst mid-flight and standing still. Exits
// with a message when the environment cannot be built.
void useSetup(const Setup& setup);
// Puts the text window where every measured frame has it: stretched from 160 rows to about 220.
void resetTextWindow();
// The two rectangles of the text window's blit as the next frame will have them.
void textWindowRects(RECT* dest, RECT* source);

// A particle's square on the screen, as the device's transform and viewport place it.
struct Quad {
    float x[4], y[4];  // strip order: bottom left, top left, bottom right, top right
    float u[4], v[4];
    std::uint8_t red, green, blue;
};
// The drawn particles of the current burst for a render target of the current setup's size.
int burstQuads(Quad* out, int max);
// Pixels the burst's squares cover (overlaps counted as often as they are drawn).
double burstPixels();

// The particle texture as the device samples it (XRGB).
const std::uint32_t* particleTexels(int* width, int* height);
// The canvas's pixels (the picture and the stamped text pages) in the setup's format.
void canvasPixels(const void** pixels, int* width, int* height, int* pitch);

// ---- allocation counting (alloc_count.cpp) ------------------------------------------------------------

// Calls of the global operator new since the start.
std::uint64_t allocations();

}  // namespace bench
