// The DirectDraw object: the one display driver, cooperative levels, display modes and the creation
// of surfaces and clippers.
#include <new>

#include "ddraw/display.h"
#include "ddraw/objects.h"
#include "services/faults.h"
#include "services/objects.h"

// The kit's own interface identifiers.
const GUID IID_IDirectDraw4 = {0x5142a001, 0x3c7e, 0x4f0b, {0x9a, 0x11, 0x51, 0x75, 0x69, 0x6c, 0x6c, 0x01}};
const GUID IID_IDirectDrawSurface4 = {0x5142a002, 0x3c7e, 0x4f0b, {0x9a, 0x11, 0x51, 0x75, 0x69, 0x6c, 0x6c, 0x02}};

namespace kit::dd {
namespace {

// Largest surface side, and the most memory one surface may take, as a video card would limit it.
constexpr int maxSide = 16384;
// The limit itself is allowed: 8192 x 8192 at 4 bytes a pixel is exactly 256 MiB and passes.
constexpr long long maxBytes = 256ll << 20;
constexpr DWORD videoMemory = 64u << 20;

// A null record is skipped, because GetCaps passes on both of its pointers when just one need be
// given. Fields not assigned here keep what the caller had in them.
void fillCaps(DDCAPS* caps) {
    if (caps == nullptr) return;
    caps->dwSize = sizeof(DDCAPS);
    caps->dwCaps = DDCAPS_3D | DDCAPS_BLT | DDCAPS_BLTSTRETCH | DDCAPS_COLORKEY;
    caps->dwCaps2 = DDCAPS2_CANRENDERWINDOWED;
    caps->dwVidMemTotal = videoMemory;
    caps->dwVidMemFree = videoMemory;
}

}  // namespace

DirectDraw::DirectDraw() { countObject("ddraw", +1); }

// The display state outlives this object and holds a plain pointer to it, so an owner must leave
// the mode and clear its entry before it goes.
DirectDraw::~DirectDraw() {
    DisplayState& d = display();
    if (d.exclusiveOwner == this) {
        leaveMode();
        d.exclusiveOwner = nullptr;
        d.exclusiveWindow = nullptr;
    }
    countObject("ddraw", -1);
}

// Answers for two interfaces. This object's own is handed out with a reference added; the 3D one
// comes from createDirect3D, and no reference is added to it here. On failure the caller's pointer
// is left null.
HRESULT DirectDraw::QueryInterface(REFIID iid, void** out) {
    if (out == nullptr) return E_INVALIDARG;
    *out = nullptr;
    if (iid == IID_IDirectDraw4) {
        AddRef();
        *out = static_cast<IDirectDraw4*>(this);
        return S_OK;
    }
    if (iid == IID_IDirect3D3) {
        IDirect3D3* direct3D = createDirect3D(static_cast<IDirectDraw4*>(this));
        if (direct3D == nullptr) return E_NOINTERFACE;
        *out = direct3D;
        return S_OK;
    }
    return E_NOINTERFACE;
}

ULONG DirectDraw::AddRef() { return ++refs; }

// The count is copied first, since refs can't be read once the object has deleted itself.
ULONG DirectDraw::Release() {
    const ULONG left = --refs;
    if (left == 0) delete this;
    return left;
}

bool DirectDraw::exclusive() const { return display().exclusiveOwner == this; }

// Records who holds the display, without changing the screen: that waits for SetDisplayMode.
// Exclusive and full-screen must be asked for together or not at all. The owner may ask again,
// which replaces its window; another object is refused until the owner returns to normal or is
// destroyed.
HRESULT DirectDraw::SetCooperativeLevel(HWND hwnd, DWORD flags) {
    DisplayState& d = display();
    const bool wantExclusive = (flags & DDSCL_EXCLUSIVE) != 0;
    const bool wantFullScreen = (flags & DDSCL_FULLSCREEN) != 0;
    if (wantExclusive != wantFullScreen) return DDERR_INVALIDPARAMS;
    if (wantExclusive) {
        if (hwnd == nullptr) return DDERR_INVALIDPARAMS;
        if (d.exclusiveOwner != nullptr && d.exclusiveOwner != this) return DDERR_EXCLUSIVEMODEALREADYSET;
        d.exclusiveOwner = this;
        d.exclusiveWindow = hwnd;
        return DD_OK;
    }
    if ((flags & DDSCL_NORMAL) == 0) return DDERR_INVALIDPARAMS;
    // Going back to normal gives up the display only if this object holds it, so another object's
    // mode isn't disturbed.
    if (exclusive()) {
        leaveMode();
        d.exclusiveOwner = nullptr;
        d.exclusiveWindow = nullptr;
    }
    return DD_OK;
}

// Needs exclusive use first, which also guarantees a window for SetWindowPos below. Sides run from
// 1 to 16384, and the depth must be 16 or 32. The format is looked up merely to test the depth.
HRESULT DirectDraw::SetDisplayMode(DWORD width, DWORD height, DWORD bpp, DWORD, DWORD) {
    if (!exclusive()) return DDERR_NOEXCLUSIVEMODE;
    PixelFormat format;
    if (width == 0 || height == 0 || width > DWORD(maxSide) || height > DWORD(maxSide) ||
        !formatForDepth(static_cast<int>(bpp), &format))
        return DDERR_INVALIDPARAMS;
    DisplayState& d = display();
    // From here currentDisplay reports this mode instead of the desktop, so primary surfaces
    // created later take its size and depth.
    d.modeSet = true;
    d.width = static_cast<int>(width);
    d.height = static_cast<int>(height);
    d.depth = static_cast<int>(bpp);
    backend().setFullScreen(true, d.width, d.height);
    // The window covers the whole screen while it holds it.
    SetWindowPos(d.exclusiveWindow, HWND_TOPMOST, 0, 0, d.width, d.height, SWP_SHOWWINDOW);
    return DD_OK;
}

// Ownership is kept, so the owner can set another mode without a new SetCooperativeLevel. For any
// other object this does nothing and still succeeds.
HRESULT DirectDraw::RestoreDisplayMode() {
    if (exclusive()) leaveMode();
    return DD_OK;
}

HRESULT DirectDraw::TestCooperativeLevel() {
    std::int32_t code = 0;
    // When takeFault reports a fault, its code becomes the result unchanged.
    if (takeFault(Fault::CooperativeLevel, &code)) return code;
    return DD_OK;
}

// The backend draws menus and dialogs over whatever it shows, so there is nothing to flip.
HRESULT DirectDraw::FlipToGDISurface() { return DD_OK; }

HRESULT DirectDraw::GetCaps(DDCAPS* driverCaps, DDCAPS* helCaps) {
    if (driverCaps == nullptr && helCaps == nullptr) return DDERR_INVALIDPARAMS;
    fillCaps(driverCaps);
    fillCaps(helCaps);
    return DD_OK;
}

HRESULT DirectDraw::GetDisplayMode(DDSURFACEDESC2* desc) {
    if (desc == nullptr || !validDescSize(desc->dwSize)) return DDERR_INVALIDPARAMS;
    // Kept across the clearing below, so the caller gets back the size it gave, which
    // validDescSize may have accepted as 124.
    const DWORD size = desc->dwSize;
    *desc = DDSURFACEDESC2{};
    desc->dwSize = size;
    int width, height, depth;
    currentDisplay(&width, &height, &depth);
    desc->dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
    desc->dwWidth = static_cast<DWORD>(width);
    desc->dwHeight = static_cast<DWORD>(height);
    // Bytes in a row without padding: 640 pixels at 16 bits give 1280.
    desc->lPitch = width * depth / 8;
    PixelFormat format;
    if (formatForDepth(depth, &format)) {
        describeFormat(format, &desc->ddpfPixelFormat);
    } else {
        // A desktop reduced to 8 bits has no format here, so the depth is reported with no RGB
        // flag or masks.
        desc->ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
        desc->ddpfPixelFormat.dwRGBBitCount = static_cast<DWORD>(depth);
    }
    return DD_OK;
}

HRESULT DirectDraw::CreateClipper(DWORD, IDirectDrawClipper** out, IUnknown* outer) {
    if (out == nullptr) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (outer != nullptr) return DDERR_INVALIDPARAMS;
    Clipper* clipper = new (std::nothrow) Clipper();
    if (clipper == nullptr) return DDERR_OUTOFMEMORY;
    *out = clipper;
    return DD_OK;
}

// A primary surface takes its size and format from the display, whatever the caller's record says;
// other surfaces need a width and height of their own. The out pointer is set only once everything
// has succeeded.
HRESULT DirectDraw::CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface4** out, IUnknown* outer) {
    if (out == nullptr) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (desc == nullptr || outer != nullptr || !validDescSize(desc->dwSize) || (desc->dwFlags & DDSD_CAPS) == 0)
        return DDERR_INVALIDPARAMS;
    const DWORD caps = desc->ddsCaps.dwCaps;
    // System memory wins if both kinds are asked for; video memory is the default.
    const DWORD memoryCaps = (caps & DDSCAPS_SYSTEMMEMORY) ? DDSCAPS_SYSTEMMEMORY : DDSCAPS_VIDEOMEMORY;
    int displayWidth, displayHeight, depth;
    currentDisplay(&displayWidth, &displayHeight, &depth);
    PixelFormat displayFormat;
    const bool haveDisplayFormat = formatForDepth(depth, &displayFormat);

    if (caps & DDSCAPS_PRIMARYSURFACE) {
        if (!haveDisplayFormat) return DDERR_UNSUPPORTED;
        const bool chain = (caps & DDSCAPS_FLIP) != 0;
        if (chain) {
            // A flipping chain is one front and one back buffer, no more, and only the holder of
            // the display may have it.
            if ((caps & DDSCAPS_COMPLEX) == 0 || (desc->dwFlags & DDSD_BACKBUFFERCOUNT) == 0 ||
                desc->dwBackBufferCount != 1)
                return DDERR_INVALIDPARAMS;
            if (!exclusive()) return DDERR_NOEXCLUSIVEMODE;
        }
        // What both buffers of a chain must have in common; the front or back buffer flag is added
        // to each separately.
        const DWORD shared = (caps & DDSCAPS_3DDEVICE) | memoryCaps | (chain ? DDSCAPS_FLIP | DDSCAPS_COMPLEX : 0);
        Surface* front = nullptr;
        HRESULT hr = Surface::create(this, DDSCAPS_PRIMARYSURFACE | (chain ? DDSCAPS_FRONTBUFFER : 0) | shared,
                                     displayWidth, displayHeight, displayFormat, !exclusive(), &front);
        if (FAILED(hr)) return hr;
        if (chain) {
            Surface* back = nullptr;
            hr = Surface::create(this, DDSCAPS_BACKBUFFER | shared, displayWidth, displayHeight, displayFormat,
                                 false, &back);
            if (FAILED(hr)) {
                // The front buffer hasn't reached the caller yet, so it has to be released here.
                front->Release();
                return hr;
            }
            front->attach(back);
        }
        *out = front;
        return DD_OK;
    }

    if ((desc->dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT) || desc->dwWidth == 0 ||
        desc->dwHeight == 0)
        return DDERR_INVALIDPARAMS;
    PixelFormat format = displayFormat;
    // A format given by the caller lets a surface be made even when the display has none;
    // otherwise the display's is used.
    if (desc->dwFlags & DDSD_PIXELFORMAT) {
        if (!parseFormat(desc->ddpfPixelFormat, &format)) return DDERR_INVALIDPARAMS;
    } else if (!haveDisplayFormat) {
        return DDERR_UNSUPPORTED;
    }
    const long long bytes = static_cast<long long>(desc->dwWidth) * desc->dwHeight * bytesPerPixel(format);
    // Both tests are needed: 16384 x 16384 passes for its sides, but at 4 bytes a pixel it takes 1
    // GiB. The error names the kind of memory asked for.
    if (desc->dwWidth > DWORD(maxSide) || desc->dwHeight > DWORD(maxSide) || bytes > maxBytes)
        return memoryCaps == DDSCAPS_SYSTEMMEMORY ? DDERR_OUTOFMEMORY : DDERR_OUTOFVIDEOMEMORY;
    // A surface that is neither plain offscreen nor a texture becomes plain offscreen.
    const DWORD kind = caps & (DDSCAPS_OFFSCREENPLAIN | DDSCAPS_TEXTURE) ? 0 : DDSCAPS_OFFSCREENPLAIN;
    Surface* surface = nullptr;
    // Both memory flags are removed before the chosen one is put back, so the surface never
    // carries the two together.
    const HRESULT hr =
        Surface::create(this, (caps & ~(DDSCAPS_SYSTEMMEMORY | DDSCAPS_VIDEOMEMORY)) | kind | memoryCaps,
                        static_cast<int>(desc->dwWidth), static_cast<int>(desc->dwHeight), format, false, &surface);
    if (FAILED(hr)) return hr;
    *out = surface;
    return DD_OK;
}

HRESULT DirectDraw::RestoreAllSurfaces() { return Surface::restoreAll(this); }

}  // namespace kit::dd

// ---- entry points ----------------------------------------------------------------------------------

HRESULT DirectDrawEnumerateA(LPDDENUMCALLBACKA callback, LPVOID context) {
    if (callback == nullptr) return DDERR_INVALIDPARAMS;
    static char description[] = "Primary Display Driver";
    static char name[] = "display";
    // The callback's result isn't needed, as there is no second driver to go on to.
    callback(nullptr, description, name, context);
    return DD_OK;
}

HRESULT DirectDrawCreate(GUID* guid, IDirectDraw** out, IUnknown* outer) {
    if (out == nullptr) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    // Only the primary display driver exists, and it has no identifier (a null or all-zero GUID).
    if ((guid != nullptr && !(*guid == GUID{})) || outer != nullptr) return DDERR_INVALIDPARAMS;
    // The nothrow form turns a failed allocation into an error code instead of an exception
    // leaving the entry point.
    auto* directDraw = new (std::nothrow) kit::dd::DirectDraw();
    if (directDraw == nullptr) return DDERR_OUTOFMEMORY;
    *out = directDraw;
    return DD_OK;
}
