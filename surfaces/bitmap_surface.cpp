// Bitmaps into DirectDraw surfaces through GDI, and a colour key found by letting GDI write the
// colour into the surface and reading back the raw pixel.
#include <cstring>

#include "surfaces/surfaces.h"

namespace {

// The program's bitmap resource of that name, else a bitmap file of that name.
HBITMAP LoadNamedBitmap(LPCSTR bitmapName, int width, int height) {
    // A resource takes precedence over a file of the same name. Zero width and height load the
    // bitmap at its own size. The caller owns the handle and must delete it; null means that both
    // attempts failed.
    HBITMAP bitmap = static_cast<HBITMAP>(
        LoadImageA(GetModuleHandleA(nullptr), bitmapName, IMAGE_BITMAP, width, height, LR_CREATEDIBSECTION));
    if (!bitmap)
        bitmap = static_cast<HBITMAP>(
            LoadImageA(nullptr, bitmapName, IMAGE_BITMAP, width, height, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    return bitmap;
}

}  // namespace

IDirectDrawSurface4* LoadBitmapSurface(IDirectDraw4* directDraw, LPCSTR bitmapName, int width, int height) {
    HBITMAP bitmap = LoadNamedBitmap(bitmapName, width, height);
    if (!bitmap) return nullptr;
    BITMAP bm = {};
    GetObjectA(bitmap, sizeof bm, &bm);

    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    // The size comes from the loaded bitmap, not from the arguments, which may be 0.
    desc.dwWidth = static_cast<DWORD>(bm.bmWidth);
    desc.dwHeight = static_cast<DWORD>(bm.bmHeight);
    IDirectDrawSurface4* surface = nullptr;
    if (!directDraw || directDraw->CreateSurface(&desc, &surface, nullptr) != DD_OK) {
        DeleteObject(bitmap);
        return nullptr;
    }
    CopyBitmapToSurface(surface, bitmap, 0, 0, 0, 0);
    DeleteObject(bitmap);
    return surface;
}

// Refills an existing surface. The bitmap is loaded at its own size and stretched to the surface
// by CopyBitmapToSurface, so the two sizes may differ.
HRESULT ReloadBitmapSurface(IDirectDrawSurface4* surface, LPCSTR bitmapName) {
    HBITMAP bitmap = LoadNamedBitmap(bitmapName, 0, 0);
    if (!bitmap) {
        OutputDebugStringA("handle is null\n");
        return E_FAIL;
    }
    HRESULT hr = CopyBitmapToSurface(surface, bitmap, 0, 0, 0, 0);
    if (hr != DD_OK) OutputDebugStringA("ddcopybitmap failed\n");
    DeleteObject(bitmap);
    return hr;
}

// x, y, width and height choose the source rectangle in the bitmap; the target is always the whole
// surface. With all four 0, a 320x200 bitmap on a 640x400 surface is doubled each way.
HRESULT CopyBitmapToSurface(IDirectDrawSurface4* surface, HBITMAP bitmap, int x, int y, int width, int height) {
    if (!bitmap || !surface) return E_FAIL;
    // A lost surface would refuse GetDC. Restore brings back its memory but not its picture, which
    // the copy below supplies.
    surface->Restore();
    HDC imageDC = CreateCompatibleDC(nullptr);
    if (!imageDC) OutputDebugStringA("createcompatible dc failed\n");
    HGDIOBJ previous = SelectObject(imageDC, bitmap);

    BITMAP bm = {};
    GetObjectA(bitmap, sizeof bm, &bm);
    width = width == 0 ? bm.bmWidth : width;
    height = height == 0 ? bm.bmHeight : height;

    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_HEIGHT | DDSD_WIDTH;
    surface->GetSurfaceDesc(&desc);

    HDC surfaceDC = nullptr;
    HRESULT hr = surface->GetDC(&surfaceDC);
    if (hr == DD_OK) {
        StretchBlt(surfaceDC, 0, 0, static_cast<int>(desc.dwWidth), static_cast<int>(desc.dwHeight), imageDC, x, y,
                   width, height, SRCCOPY);
        surface->ReleaseDC(surfaceDC);
    }
    // The bitmap goes back out of the memory context so that its owner can delete it.
    if (imageDC && previous) SelectObject(imageDC, previous);
    DeleteDC(imageDC);
    return hr;
}

// Returns the raw value that GDI's version of the colour has in this surface, or CLR_INVALID if
// the surface cannot be locked. Passing CLR_INVALID writes nothing and reads the top left pixel as
// it is.
DWORD MatchSurfaceColour(IDirectDrawSurface4* surface, COLORREF wantedColour) {
    DWORD colour = CLR_INVALID;
    COLORREF saved = CLR_INVALID;
    bool pixelSaved = false;
    HDC dc = nullptr;
    if (wantedColour != CLR_INVALID && surface->GetDC(&dc) == DD_OK) {
        saved = GetPixel(dc, 0, 0);
        pixelSaved = true;
        SetPixel(dc, 0, 0, wantedColour);
        // The surface cannot be locked while its DC is held, so the DC is released before the read
        // and fetched again to put the pixel back.
        surface->ReleaseDC(dc);
    }

    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof desc;
    HRESULT hr;
    // Tries again as long as a blit on the surface is still in progress; any other result ends the
    // wait.
    while ((hr = surface->Lock(nullptr, &desc, 0, nullptr)) == DDERR_WASSTILLDRAWING) {
    }
    if (hr == DD_OK) {
        DWORD raw;
        std::memcpy(&raw, desc.lpSurface, sizeof raw);
        colour = raw;
        DWORD bits = desc.ddpfPixelFormat.dwRGBBitCount;
        // Four bytes were read, but a pixel may be narrower. At 16 bits the mask is 0xFFFF, so
        // 0x1234F800 becomes 0xF800 and the neighbouring pixel drops out. 32 bits are left out
        // because a shift by the full width is undefined.
        if (bits < 32) colour &= (1u << bits) - 1;
        surface->Unlock(nullptr);
    }

    if (wantedColour != CLR_INVALID && pixelSaved && surface->GetDC(&dc) == DD_OK) {
        SetPixel(dc, 0, 0, saved);
        surface->ReleaseDC(dc);
    }
    return colour;
}

HRESULT SetSurfaceColourKey(IDirectDrawSurface4* surface, COLORREF colour) {
    DDCOLORKEY key;
    key.dwColorSpaceLowValue = MatchSurfaceColour(surface, colour);
    // Equal ends make the key a single colour rather than a range.
    key.dwColorSpaceHighValue = key.dwColorSpaceLowValue;
    return surface->SetColorKey(DDCKEY_SRCBLT, &key);
}
