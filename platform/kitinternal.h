// What the kit's parts offer each other (not the program). Each function names its owner folder.
#pragma once
#include <cstdint>

#include "backend/backend.h"
#include "d3d.h"
#include "kitres.h"

namespace kit {

// A block of pixels in one of the two display formats, rows top first.
struct PixelBuffer {
    std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;  // bytes per row
    PixelFormat format = PixelFormat::XRGB8888;
};
inline int bytesPerPixel(PixelFormat f) { return f == PixelFormat::RGB565 ? 2 : 4; }

// ddraw/: whether a surface can be drawn into (a kit surface with memory of its own, not lost), and
// its memory when out is given.
bool drawableSurface(IDirectDrawSurface4* surface, PixelBuffer* out = nullptr);
// ddraw/: the memory of a drawable surface, which from now on counts as drawn (so blits from it show).
bool drawIntoSurface(IDirectDrawSurface4* surface, PixelBuffer* out);
// ddraw/: every surface of every DirectDraw object loses its memory (contents gone until Restore).
void loseAllSurfaces();
// ddraw/: the format of the display as it is now (the desktop's, or the full-screen mode's).
PixelFormat displayFormat();

// gdi/: a device context drawing into a buffer (a DirectDraw surface's GetDC); released with
// releaseBufferDC. GDI colour conversion follows the buffer's format.
HDC createBufferDC(const PixelBuffer& buffer);
void releaseBufferDC(HDC dc);

// d3d/: the Direct3D object of a DirectDraw object (what QueryInterface(IID_IDirect3D3) gives).
// It keeps a reference to the DirectDraw object while it lives.
IDirect3D3* createDirect3D(IDirectDraw4* owner);
// d3d/: whether the simulated hardware device is listed and can be created (QUILLBROOK_HARDWARE=1).
bool simulatedHardwareOffered();
// d3d/: a texture holding a copy of width x height XRGB texels (rows top first); null unless both
// sizes are powers of two from 1 to 1024.
IDirect3DTexture2* createTexture(const std::uint32_t* xrgb, int width, int height);

// win32/: a resource of the program's table by type and name (or MAKEINTRESOURCE number).
const KitResource* findResource(int type, LPCSTR name);
// win32/: the program's instance, and the main window's state as the kit keeps it.
HINSTANCE programInstance();
// win32/: pumps backend events into the thread's message queue (used by modal loops).
void pumpBackendEvents(bool wait);

}  // namespace kit
