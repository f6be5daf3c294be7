// The framework object: builds the DirectDraw and Direct3D environment for a window or for full
// screen step by step, tears it down, presents frames, restores lost surfaces and follows moves.
#include "d3dframe.h"
#include "kitinternal.h"
#include "services/faults.h"

namespace {

// What a failed step reports: a plain E_FAIL is the generic initialisation error and a surface that
// does not fit in video memory says so; anything else, a lack of system memory included, is the
// step's own error ("Not enough memory!" is the program's own text for the framework object alone).
HRESULT stepError(HRESULT result, HRESULT stepCode) {
    if (result == E_FAIL) return GenericInitError;
    if (result == DDERR_OUTOFVIDEOMEMORY) return result;
    return stepCode;
}

// A failure injected (by tests and scenarios) at the start of a step.
bool injected(kit::Fault step, HRESULT* code) {
    std::int32_t value = 0;
    if (!kit::takeFault(step, &value)) return false;
    *code = value;
    return true;
}

template <class T>
void release(T*& object) {
    if (object != nullptr) object->Release();
    object = nullptr;
}

// Releases everything in reverse order of creation; true when the device or the DirectDraw
// object outlived the framework's own reference.
bool releaseAll(FrameworkObject& f) {
    bool referenced = false;
    if (f.viewport != nullptr) {
        if (f.device != nullptr) f.device->DeleteViewport(f.viewport);
        release(f.viewport);
    }
    if (f.device != nullptr && f.device->Release() > 0) referenced = true;
    f.device = nullptr;
    release(f.renderTarget);
    release(f.backBuffer);
    release(f.frontBuffer);
    release(f.clipper);
    release(f.direct3D);
    if (f.directDraw != nullptr) {
        if (f.fullScreen) f.directDraw->RestoreDisplayMode();
        f.directDraw->SetCooperativeLevel(f.window, DDSCL_NORMAL);
        if (f.directDraw->Release() > 0) referenced = true;
        f.directDraw = nullptr;
    }
    return referenced;
}

HRESULT createDirectDraw(FrameworkObject& f, DriverRecord* driver) {
    HRESULT hr;
    if (injected(kit::Fault::InitDDraw, &hr)) return stepError(hr, NoDirectDraw);
    GUID* guid = driver != nullptr && !(driver->guid == GUID{}) ? &driver->guid : nullptr;
    IDirectDraw* first = nullptr;
    hr = DirectDrawCreate(guid, &first, nullptr);
    if (FAILED(hr)) return stepError(hr, NoDirectDraw);
    hr = first->QueryInterface(IID_IDirectDraw4, reinterpret_cast<void**>(&f.directDraw));
    first->Release();
    if (FAILED(hr)) {
        f.directDraw = nullptr;
        return stepError(hr, NoDirectDraw);
    }

    if (injected(kit::Fault::InitCooperative, &hr)) return stepError(hr, NoCooperativeLevel);
    hr = f.directDraw->SetCooperativeLevel(f.window, f.fullScreen ? DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN : DDSCL_NORMAL);
    if (FAILED(hr)) return stepError(hr, NoCooperativeLevel);
    return S_OK;
}

HRESULT setDisplay(FrameworkObject& f, const DisplayModeRecord* mode) {
    HRESULT hr;
    if (f.fullScreen) {
        if (injected(kit::Fault::InitDisplayMode, &hr)) return stepError(hr, BadDisplayMode);
        hr = f.directDraw->SetDisplayMode(mode->width, mode->height, mode->bitsPerPixel, 0, 0);
        if (FAILED(hr)) return stepError(hr, BadDisplayMode);
        return S_OK;
    }
    // In a window the device draws in the desktop's format, which must have colours of its own.
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof desc;
    hr = f.directDraw->GetDisplayMode(&desc);
    if (FAILED(hr) || desc.ddpfPixelFormat.dwRGBBitCount <= 8) return NeedHighColourDesktop;
    return S_OK;
}

HRESULT createSurfaces(FrameworkObject& f, bool hardware) {
    HRESULT hr;
    if (injected(kit::Fault::InitPrimary, &hr)) return stepError(hr, NoPrimary);
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    if (f.fullScreen) {
        // The framework always draws into a back buffer; in full screen it is part of a flip chain.
        desc.dwFlags |= DDSD_BACKBUFFERCOUNT;
        desc.dwBackBufferCount = 1;
        desc.ddsCaps.dwCaps |= DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
    }
    hr = f.directDraw->CreateSurface(&desc, &f.frontBuffer, nullptr);
    if (FAILED(hr)) return stepError(hr, NoPrimary);

    if (!f.fullScreen) {
        if (injected(kit::Fault::InitClipper, &hr)) return stepError(hr, NoClipper);
        hr = f.directDraw->CreateClipper(0, &f.clipper, nullptr);
        if (SUCCEEDED(hr)) hr = f.clipper->SetHWnd(0, f.window);
        if (SUCCEEDED(hr)) hr = f.frontBuffer->SetClipper(f.clipper);
        if (FAILED(hr)) return stepError(hr, NoClipper);
    }

    if (injected(kit::Fault::InitBackBuffer, &hr)) return stepError(hr, NoBackBuffer);
    if (f.fullScreen) {
        DDSCAPS2 caps = {};
        caps.dwCaps = DDSCAPS_BACKBUFFER;
        hr = f.frontBuffer->GetAttachedSurface(&caps, &f.backBuffer);
    } else {
        RECT client = {0, 0, 0, 0};
        GetClientRect(f.window, &client);
        desc = DDSURFACEDESC2{};
        desc.dwSize = sizeof desc;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        desc.dwWidth = static_cast<DWORD>(client.right - client.left);
        desc.dwHeight = static_cast<DWORD>(client.bottom - client.top);
        // A software rasterizer draws into system memory; a hardware device into its own.
        desc.ddsCaps.dwCaps =
            DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | (hardware ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY);
        hr = f.directDraw->CreateSurface(&desc, &f.backBuffer, nullptr);
    }
    if (FAILED(hr)) return stepError(hr, NoBackBuffer);
    f.renderTarget = f.backBuffer;
    f.renderTarget->AddRef();

    DDSURFACEDESC2 size = {};
    size.dwSize = sizeof size;
    f.backBuffer->GetSurfaceDesc(&size);
    f.renderRect = {0, 0, LONG(size.dwWidth), LONG(size.dwHeight)};
    return S_OK;
}

HRESULT createDevice(FrameworkObject& f, const DeviceRecord* device) {
    HRESULT hr;
    if (injected(kit::Fault::InitD3D, &hr)) return stepError(hr, NoDirect3D);
    hr = f.directDraw->QueryInterface(IID_IDirect3D3, reinterpret_cast<void**>(&f.direct3D));
    if (FAILED(hr)) {
        f.direct3D = nullptr;
        return stepError(hr, NoDirect3D);
    }

    if (injected(kit::Fault::InitDevice, &hr)) return stepError(hr, No3DDevice);
    hr = f.direct3D->CreateDevice(device->guid, f.renderTarget, &f.device, nullptr);
    if (FAILED(hr)) {
        f.device = nullptr;
        return stepError(hr, No3DDevice);
    }

    if (f.flags & FRAMEWORK_ZBUFFER) {
        if (injected(kit::Fault::InitZBuffer, &hr)) return stepError(hr, NoZBuffer);
        // The kit's devices draw without depth: no depth-buffer format exists for them.
        return NoZBuffer;
    }

    if (injected(kit::Fault::InitViewport, &hr)) return stepError(hr, NoViewport);
    hr = f.direct3D->CreateViewport(&f.viewport, nullptr);
    if (FAILED(hr)) {
        f.viewport = nullptr;
        return stepError(hr, NoViewport);
    }
    hr = f.device->AddViewport(f.viewport);
    if (SUCCEEDED(hr)) {
        D3DVIEWPORT2 view = {};
        view.dwSize = sizeof view;
        view.dwWidth = static_cast<DWORD>(f.renderRect.right);
        view.dwHeight = static_cast<DWORD>(f.renderRect.bottom);
        view.dvClipX = -1.0f;
        view.dvClipY = 1.0f;
        view.dvClipWidth = 2.0f;
        view.dvClipHeight = 2.0f;
        view.dvMinZ = 0.0f;
        view.dvMaxZ = 1.0f;
        hr = f.viewport->SetViewport2(&view);
    }
    if (SUCCEEDED(hr)) hr = f.device->SetCurrentViewport(f.viewport);
    if (FAILED(hr)) return stepError(hr, NoViewport);
    return S_OK;
}

}  // namespace

HRESULT FrameworkObject::Initialize(HWND hwnd, DriverRecord* driver, DeviceRecord* deviceRecord,
                                    DisplayModeRecord* mode, DWORD initFlags) {
    if (hwnd == nullptr || ((initFlags & FRAMEWORK_FULLSCREEN) && mode == nullptr)) return E_INVALIDARG;
    releaseAll(*this);
    if (deviceRecord == nullptr) {
        DriverRecord* selectedDriver = nullptr;
        if (FAILED(Framework_GetSelectedDevice(&selectedDriver, &deviceRecord))) return NoDirect3D;
        if (driver == nullptr) driver = selectedDriver;
    }
    window = hwnd;
    flags = initFlags;
    fullScreen = (initFlags & FRAMEWORK_FULLSCREEN) ? TRUE : FALSE;

    HRESULT hr = createDirectDraw(*this, driver);
    if (SUCCEEDED(hr)) hr = setDisplay(*this, mode);
    if (SUCCEEDED(hr)) hr = createSurfaces(*this, deviceRecord->hardware);
    if (SUCCEEDED(hr)) hr = createDevice(*this, deviceRecord);
    std::int32_t code = 0;
    if (SUCCEEDED(hr) && deviceRecord->hardware && kit::takeFault(kit::Fault::HardwareInit, &code))
        hr = code == E_FAIL ? GenericInitError : code;
    if (FAILED(hr)) {
        releaseAll(*this);
        return hr;
    }

    if (fullScreen) {
        screenRect = renderRect;
    } else {
        POINT origin = {0, 0};
        ClientToScreen(window, &origin);
        screenRect = {origin.x, origin.y, origin.x + renderRect.right, origin.y + renderRect.bottom};
    }
    return S_OK;
}

HRESULT FrameworkObject::DestroyObjects() {
    const bool hadObjects = directDraw != nullptr || device != nullptr || direct3D != nullptr;
    bool referenced = releaseAll(*this);
    if (hadObjects && kit::takeFault(kit::Fault::DestroyRefcount)) referenced = true;
    // Said in the debug output (and so in a trace), so that a stop that leaks can be seen.
    if (referenced) OutputDebugStringA("DestroyObjects: the device or DirectDraw object is still referenced\n");
    return referenced ? NonZeroRefCount : S_OK;
}

FrameworkObject::~FrameworkObject() { DestroyObjects(); }

HRESULT FrameworkObject::ShowFrame() {
    if (frontBuffer == nullptr) return NoFrontBuffer;
    std::int32_t code = 0;
    if (kit::takeFault(kit::Fault::PresentLost, &code)) {
        kit::loseAllSurfaces();
        return code;
    }
    if (fullScreen) return frontBuffer->Flip(nullptr, DDFLIP_WAIT);
    return frontBuffer->Blt(&screenRect, backBuffer, &renderRect, DDBLT_WAIT, nullptr);
}

HRESULT FrameworkObject::RestoreSurfaces() {
    if (frontBuffer != nullptr && frontBuffer->IsLost() == DDERR_SURFACELOST) frontBuffer->Restore();
    if (backBuffer != nullptr && backBuffer->IsLost() == DDERR_SURFACELOST) backBuffer->Restore();
    return S_OK;
}

HRESULT FrameworkObject::FlipToGDISurface(BOOL redraw) {
    if (!fullScreen || directDraw == nullptr) return S_OK;
    directDraw->FlipToGDISurface();
    if (redraw) {
        DrawMenuBar(window);
        RedrawWindow(window, nullptr, nullptr, RDW_FRAME);
    }
    return S_OK;
}

void FrameworkObject::Move(int x, int y) {
    if (fullScreen) return;
    const LONG width = renderRect.right - renderRect.left, height = renderRect.bottom - renderRect.top;
    screenRect = {x, y, x + width, y + height};
}
