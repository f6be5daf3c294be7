// The display as DirectDraw sees it: the desktop, or a full-screen mode that the DirectDraw object
// holding exclusive use of the display has set. One display per process.
#pragma once
#include "kitinternal.h"
#include "windows.h"

namespace kit::dd {

class DirectDraw;

// The desktop's depth reduced to what DirectDraw can offer: 8 (no usable format), 16 or 32.
int desktopDepth();
// 16 is RGB 5-6-5, 32 is XRGB 8-8-8-8; every other depth has no format here.
bool formatForDepth(int depth, PixelFormat* out);

struct DisplayState {
    DirectDraw* exclusiveOwner = nullptr;  // the object with exclusive, full-screen use
    HWND exclusiveWindow = nullptr;
    bool modeSet = false;  // a full-screen mode is in force
    int width = 0;
    int height = 0;
    int depth = 0;
};
DisplayState& display();

// The size and depth of the display as it is now (the mode in force, else the desktop).
void currentDisplay(int* width, int* height, int* depth);
// Leaves full screen: the backend shows the window again and the mode is forgotten.
void leaveMode();

}  // namespace kit::dd
