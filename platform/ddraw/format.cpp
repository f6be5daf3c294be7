// Pixel-format records and description sizes.
#include "ddraw/objects.h"

namespace kit::dd {

// Writes the same bit counts and masks that parseFormat looks for, so a described format parses
// back to itself. The record is cleared first, which leaves the fields not set here at zero.
void describeFormat(PixelFormat format, DDPIXELFORMAT* out) {
    *out = DDPIXELFORMAT{};
    out->dwSize = sizeof(DDPIXELFORMAT);
    out->dwFlags = DDPF_RGB;
    if (format == PixelFormat::RGB565) {
        out->dwRGBBitCount = 16;
        out->dwRBitMask = 0xF800;
        out->dwGBitMask = 0x07E0;
        out->dwBBitMask = 0x001F;
    } else {
        out->dwRGBBitCount = 32;
        out->dwRBitMask = 0x00FF0000;
        out->dwGBitMask = 0x0000FF00;
        out->dwBBitMask = 0x000000FF;
    }
}

// The bit count and all three masks must match exactly: a 16-bit format with red mask 0x7C00 is
// refused. Other flags and fields aren't examined, and on failure the caller's value stays as it
// was.
bool parseFormat(const DDPIXELFORMAT& format, PixelFormat* out) {
    if ((format.dwFlags & DDPF_RGB) == 0) return false;
    if (format.dwRGBBitCount == 16 && format.dwRBitMask == 0xF800 && format.dwGBitMask == 0x07E0 &&
        format.dwBBitMask == 0x001F) {
        *out = PixelFormat::RGB565;
        return true;
    }
    if (format.dwRGBBitCount == 32 && format.dwRBitMask == 0x00FF0000 && format.dwGBitMask == 0x0000FF00 &&
        format.dwBBitMask == 0x000000FF) {
        *out = PixelFormat::XRGB8888;
        return true;
    }
    return false;
}

// A program written for 32-bit Windows may fill in the record's size there, 124 bytes.
bool validDescSize(DWORD size) { return size == sizeof(DDSURFACEDESC2) || size == 124; }

}  // namespace kit::dd
