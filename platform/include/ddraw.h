// The kit's DirectDraw: the DirectDraw object, surfaces in RGB 5-6-5 or 32-bit XRGB, clippers.
// Interfaces are COM-style: reference counted, released by hand.
#pragma once
#include "windows.h"

// ---- COM base --------------------------------------------------------------------------------------
struct IUnknown {
    // On success the caller owns one more reference through the returned pointer and must release
    // it, even when it leads to the same object.
    virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    // Protected, so deleting through an interface pointer does not compile; an object's life ends
    // through Release alone.
    virtual ~IUnknown() = default;
};
// Compares by value. Data4 needs the loop because == on two arrays would compare their addresses,
// not their eight bytes. The first difference ends the comparison.
inline bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i]) return false;
    return true;
}

extern const GUID IID_IDirectDraw4;
extern const GUID IID_IDirect3D3;
extern const GUID IID_IDirectDrawSurface4;
extern const GUID IID_IDirect3DTexture2;

// ---- result codes ----------------------------------------------------------------------------------
#define MAKE_DDHRESULT(code) ((HRESULT)(0x88760000u | (code)))
#define DD_OK S_OK
// The codes defined through E_ names are the same numbers as the general COM errors, so a caller
// cannot tell DDERR_GENERIC from E_FAIL.
#define DDERR_GENERIC E_FAIL
#define DDERR_INVALIDPARAMS E_INVALIDARG
#define DDERR_OUTOFMEMORY E_OUTOFMEMORY
// 130 is 0x82, giving 0x88760082. The base has the top bit set, so the value is negative as an
// HRESULT and FAILED recognises it.
#define DDERR_INVALIDOBJECT MAKE_DDHRESULT(130)
#define DDERR_INVALIDRECT MAKE_DDHRESULT(150)
#define DDERR_NOEXCLUSIVEMODE MAKE_DDHRESULT(225)
#define DDERR_NOCOLORKEY MAKE_DDHRESULT(215)
#define DDERR_OUTOFVIDEOMEMORY MAKE_DDHRESULT(380)
#define DDERR_SURFACEBUSY MAKE_DDHRESULT(430)
#define DDERR_SURFACELOST MAKE_DDHRESULT(450)
#define DDERR_NOTFOUND MAKE_DDHRESULT(255)
#define DDERR_WASSTILLDRAWING MAKE_DDHRESULT(540)
#define DDERR_EXCLUSIVEMODEALREADYSET MAKE_DDHRESULT(581)
#define DDERR_WRONGMODE MAKE_DDHRESULT(587)
#define DDERR_NOTLOCKED MAKE_DDHRESULT(584)
#define DDERR_CANTCREATEDC MAKE_DDHRESULT(561)
#define DDERR_DCALREADYCREATED MAKE_DDHRESULT(620)
#define DDERR_NOTFLIPPABLE MAKE_DDHRESULT(582)
#define DDERR_UNSUPPORTED E_NOTIMPL

// ---- records ---------------------------------------------------------------------------------------
struct DDCOLORKEY {
    // A range of raw pixel values in the surface's own format, not COLORREFs. For a single
    // transparent colour, low and high are equal.
    DWORD dwColorSpaceLowValue;
    DWORD dwColorSpaceHighValue;
};

#define DDPF_RGB 0x00000040
struct DDPIXELFORMAT {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwFourCC;
    DWORD dwRGBBitCount;
    // The masks say where each channel sits. In 5-6-5 they are 0xF800, 0x07E0 and 0x001F; in XRGB
    // they are 0xFF0000, 0xFF00 and 0xFF.
    DWORD dwRBitMask;
    DWORD dwGBitMask;
    DWORD dwBBitMask;
    DWORD dwRGBAlphaBitMask;
};

struct DDSCAPS2 {
    DWORD dwCaps;
    DWORD dwCaps2;
    DWORD dwCaps3;
    DWORD dwCaps4;
};

#define DDSCAPS_BACKBUFFER 0x00000004
#define DDSCAPS_COMPLEX 0x00000008
#define DDSCAPS_FLIP 0x00000010
#define DDSCAPS_FRONTBUFFER 0x00000020
#define DDSCAPS_OFFSCREENPLAIN 0x00000040
#define DDSCAPS_PRIMARYSURFACE 0x00000200
#define DDSCAPS_SYSTEMMEMORY 0x00000800
#define DDSCAPS_TEXTURE 0x00001000
#define DDSCAPS_3DDEVICE 0x00002000
#define DDSCAPS_VIDEOMEMORY 0x00004000
#define DDSCAPS_ZBUFFER 0x00020000

// These bits go into dwFlags and mark which members of DDSURFACEDESC2 count. In DirectDraw,
// filling dwWidth without DDSD_WIDTH does not pass a width.
#define DDSD_CAPS 0x00000001
#define DDSD_HEIGHT 0x00000002
#define DDSD_WIDTH 0x00000004
#define DDSD_PITCH 0x00000008
#define DDSD_BACKBUFFERCOUNT 0x00000020
#define DDSD_LPSURFACE 0x00000800
#define DDSD_PIXELFORMAT 0x00001000
#define DDSD_CKSRCBLT 0x00010000

struct DDSURFACEDESC2 {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwHeight;
    DWORD dwWidth;
    // Bytes from one row to the next, which may exceed the visible width: 100 pixels at 16 bits
    // use 200 bytes, but the pitch can be larger. Step rows by this, not by the width.
    LONG lPitch;
    DWORD dwBackBufferCount;
    DWORD dwMipMapCount;
    DWORD dwAlphaBitDepth;
    DWORD dwReserved;
    // Valid only between Lock and Unlock; do not keep the pointer beyond that.
    LPVOID lpSurface;
    DDCOLORKEY ddckCKDestOverlay;
    DDCOLORKEY ddckCKDestBlt;
    DDCOLORKEY ddckCKSrcOverlay;
    DDCOLORKEY ddckCKSrcBlt;
    DDPIXELFORMAT ddpfPixelFormat;
    DDSCAPS2 ddsCaps;
    DWORD dwTextureStage;
};

#define DDCAPS_3D 0x00000001
#define DDCAPS_BLT 0x00000040
#define DDCAPS_BLTSTRETCH 0x00000200
#define DDCAPS_COLORKEY 0x00400000
// Belongs in dwCaps2, while the DDCAPS_ bits above belong in dwCaps. Testing it in the wrong word
// reads an unrelated capability.
#define DDCAPS2_CANRENDERWINDOWED 0x00080000
struct DDCAPS {
    DWORD dwSize;
    DWORD dwCaps;
    DWORD dwCaps2;
    DWORD dwVidMemTotal;
    DWORD dwVidMemFree;
};

struct DDBLTFX {
    DWORD dwSize;
    // A raw pixel in the destination's format: white is 0xFFFF on a 5-6-5 surface and 0xFFFFFF in
    // XRGB.
    DWORD dwFillColor;
};

// ---- flags -----------------------------------------------------------------------------------------
#define DDSCL_FULLSCREEN 0x00000001
#define DDSCL_NORMAL 0x00000008
// DirectDraw accepts exclusive mode only together with DDSCL_FULLSCREEN; a windowed program uses
// DDSCL_NORMAL.
#define DDSCL_EXCLUSIVE 0x00000010

#define DDCKEY_SRCBLT 0x00000008

#define DDBLT_COLORFILL 0x00000400
#define DDBLT_KEYSRC 0x00008000
#define DDBLT_WAIT 0x01000000

#define DDBLTFAST_NOCOLORKEY 0x00000000
#define DDBLTFAST_SRCCOLORKEY 0x00000001
// The wait bit differs from call to call: 0x10 here, 0x01000000 for Blt, 1 for Flip and Lock.
// Passed to Lock, this value would mean DDLOCK_READONLY.
#define DDBLTFAST_WAIT 0x00000010

#define DDFLIP_WAIT 0x00000001
#define DDLOCK_WAIT 0x00000001
#define DDLOCK_READONLY 0x00000010
#define DDLOCK_WRITEONLY 0x00000020

// ---- interfaces ------------------------------------------------------------------------------------
struct IDirectDrawSurface4;

struct IDirectDrawClipper : IUnknown {
    virtual HRESULT SetHWnd(DWORD flags, HWND hwnd) = 0;
    virtual HRESULT GetHWnd(HWND* hwnd) = 0;
};

struct IDirectDrawSurface4 : IUnknown {
    virtual HRESULT Blt(RECT* destRect, IDirectDrawSurface4* src, RECT* srcRect, DWORD flags, DDBLTFX* fx) = 0;
    // The position is unsigned and there is no destination size, so this call can neither start
    // left of or above the surface nor scale. Blt with rectangles is the call that stretches.
    virtual HRESULT BltFast(DWORD x, DWORD y, IDirectDrawSurface4* src, RECT* srcRect, DWORD trans) = 0;
    virtual HRESULT Flip(IDirectDrawSurface4* target, DWORD flags) = 0;
    virtual HRESULT GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface4** out) = 0;
    virtual HRESULT GetCaps(DDSCAPS2* caps) = 0;
    virtual HRESULT GetColorKey(DWORD flags, DDCOLORKEY* key) = 0;
    virtual HRESULT SetColorKey(DWORD flags, DDCOLORKEY* key) = 0;
    // Each successful GetDC needs its ReleaseDC before the surface is used for other drawing.
    virtual HRESULT GetDC(HDC* dc) = 0;
    virtual HRESULT ReleaseDC(HDC dc) = 0;
    virtual HRESULT GetPixelFormat(DDPIXELFORMAT* format) = 0;
    virtual HRESULT GetSurfaceDesc(DDSURFACEDESC2* desc) = 0;
    virtual HRESULT IsLost() = 0;
    virtual HRESULT Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD flags, HANDLE event) = 0;
    virtual HRESULT Unlock(RECT* rect) = 0;
    // Gives a lost surface its memory back, not its picture; the caller has to draw or load the
    // contents again.
    virtual HRESULT Restore() = 0;
    virtual HRESULT SetClipper(IDirectDrawClipper* clipper) = 0;
};

// Adds nothing to IUnknown, so its use is to be queried for IID_IDirectDraw4 and then released.
struct IDirectDraw : IUnknown {};

struct IDirectDraw4 : IUnknown {
    virtual HRESULT CreateClipper(DWORD flags, IDirectDrawClipper** out, IUnknown* outer) = 0;
    virtual HRESULT CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface4** out, IUnknown* outer) = 0;
    virtual HRESULT FlipToGDISurface() = 0;
    virtual HRESULT GetCaps(DDCAPS* driverCaps, DDCAPS* helCaps) = 0;
    virtual HRESULT GetDisplayMode(DDSURFACEDESC2* desc) = 0;
    virtual HRESULT RestoreDisplayMode() = 0;
    virtual HRESULT SetCooperativeLevel(HWND hwnd, DWORD flags) = 0;
    virtual HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bpp, DWORD refresh, DWORD flags) = 0;
    virtual HRESULT TestCooperativeLevel() = 0;
    virtual HRESULT RestoreAllSurfaces() = 0;
};

// A nonzero result asks for the next driver and zero ends the enumeration.
typedef BOOL(CALLBACK* LPDDENUMCALLBACKA)(GUID* guid, LPSTR description, LPSTR name, LPVOID context);
HRESULT DirectDrawEnumerateA(LPDDENUMCALLBACKA callback, LPVOID context);
HRESULT DirectDrawCreate(GUID* guid, IDirectDraw** out, IUnknown* outer);
