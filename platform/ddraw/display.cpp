// The display's state and format.
#include "ddraw/display.h"

namespace kit::dd {

int desktopDepth() {
    // A desktop of 24 or 32 bits shows XRGB pixels; 15 or 16 bits shows 5-6-5.
    const int bits = backend().desktopBitsPerPixel();
    if (bits > 16) return 32;
    if (bits > 8) return 16;
    return 8;
}

bool formatForDepth(int depth, PixelFormat* out) {
    if (depth == 16) {
        *out = PixelFormat::RGB565;
        return true;
    }
    if (depth == 32) {
        *out = PixelFormat::XRGB8888;
        return true;
    }
    return false;
}

DisplayState& display() {
    static DisplayState state;
    return state;
}

void currentDisplay(int* width, int* height, int* depth) {
    const DisplayState& d = display();
    if (d.modeSet) {
        *width = d.width;
        *height = d.height;
        *depth = d.depth;
        return;
    }
    backend().desktopSize(width, height);
    *depth = desktopDepth();
}

void leaveMode() {
    DisplayState& d = display();
    if (!d.modeSet) return;
    backend().setFullScreen(false, d.width, d.height);
    d.modeSet = false;
    d.width = d.height = d.depth = 0;
}

}  // namespace kit::dd

namespace kit {

// An 8-bit desktop has no format of its own here; XRGB is what a surface of it would be shown in.
PixelFormat displayFormat() {
    int w, h, depth;
    dd::currentDisplay(&w, &h, &depth);
    PixelFormat format = PixelFormat::XRGB8888;
    dd::formatForDepth(depth, &format);
    return format;
}

}  // namespace kit
