// The kit's DirectDraw objects behind the interfaces: the DirectDraw object, surfaces and clippers.
#pragma once
#include <cstdint>

#include "ddraw.h"
#include "kitinternal.h"

namespace kit::dd {

class Surface;

class DirectDraw final : public IDirectDraw, public IDirectDraw4 {
public:
    DirectDraw();

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT CreateClipper(DWORD flags, IDirectDrawClipper** out, IUnknown* outer) override;
    HRESULT CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface4** out, IUnknown* outer) override;
    HRESULT FlipToGDISurface() override;
    HRESULT GetCaps(DDCAPS* driverCaps, DDCAPS* helCaps) override;
    HRESULT GetDisplayMode(DDSURFACEDESC2* desc) override;
    HRESULT RestoreDisplayMode() override;
    HRESULT SetCooperativeLevel(HWND hwnd, DWORD flags) override;
    HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bpp, DWORD refresh, DWORD flags) override;
    HRESULT TestCooperativeLevel() override;
    HRESULT RestoreAllSurfaces() override;

    bool exclusive() const;

private:
    ~DirectDraw() override;
    ULONG refs = 1;
};

class Surface final : public IDirectDrawSurface4 {
public:
    // Takes a reference to its DirectDraw object; memory is allocated here, once.
    static HRESULT create(DirectDraw* owner, DWORD caps, int width, int height, PixelFormat format,
                          bool showsWindow, Surface** out);

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT Blt(RECT* destRect, IDirectDrawSurface4* src, RECT* srcRect, DWORD flags, DDBLTFX* fx) override;
    HRESULT BltFast(DWORD x, DWORD y, IDirectDrawSurface4* src, RECT* srcRect, DWORD trans) override;
    HRESULT Flip(IDirectDrawSurface4* target, DWORD flags) override;
    HRESULT GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface4** out) override;
    HRESULT GetCaps(DDSCAPS2* caps) override;
    HRESULT GetColorKey(DWORD flags, DDCOLORKEY* key) override;
    HRESULT SetColorKey(DWORD flags, DDCOLORKEY* key) override;
    HRESULT GetDC(HDC* dc) override;
    HRESULT ReleaseDC(HDC dc) override;
    HRESULT GetPixelFormat(DDPIXELFORMAT* format) override;
    HRESULT GetSurfaceDesc(DDSURFACEDESC2* desc) override;
    HRESULT IsLost() override;
    HRESULT Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD flags, HANDLE event) override;
    HRESULT Unlock(RECT* rect) override;
    HRESULT Restore() override;
    HRESULT SetClipper(IDirectDrawClipper* clipper) override;

    // The kit's surface behind an interface pointer, or null for a foreign or released one.
    static Surface* from(IDirectDrawSurface4* surface);
    // Every live surface loses its memory's contents.
    static void loseAll();
    // Restores the lost surfaces of one DirectDraw object: DD_OK, or the first failure.
    static HRESULT restoreAll(DirectDraw* owner);

    DirectDraw* owner() const { return owner_; }
    bool lost() const { return lost_; }
    // The pixels, for a surface that has memory (every one but a window's primary).
    PixelBuffer buffer() const;
    // A primary of a windowed DirectDraw object stands for the window: blits onto it are shown.
    bool showsWindow() const { return showsWindow_; }
    bool attach(Surface* backBuffer);  // makes this primary the front of a flip chain
    void markDrawn() { drawn_ = true; }

private:
    Surface() = default;
    ~Surface() override;
    bool busy() const { return locks_ > 0 || dc_ != nullptr; }
    bool contains(const RECT& r) const;
    RECT bounds() const { return {0, 0, width_, height_}; }
    void restoreMemory();
    void show(const Surface& source, const RECT& rect) const;
    HRESULT blit(const RECT* destRect, Surface* src, const RECT* srcRect, bool keyed);

    DirectDraw* owner_ = nullptr;
    ULONG refs_ = 1;
    DWORD caps_ = 0;
    int width_ = 0;
    int height_ = 0;
    int pitch_ = 0;
    PixelFormat format_ = PixelFormat::XRGB8888;
    std::uint8_t* memory_ = nullptr;
    bool showsWindow_ = false;
    bool lost_ = false;
    bool drawn_ = false;  // something was drawn since the memory was made or restored
    bool hasKey_ = false;
    DDCOLORKEY key_ = {0, 0};
    int locks_ = 0;
    HDC dc_ = nullptr;
    IDirectDrawClipper* clipper_ = nullptr;
    Surface* backBuffer_ = nullptr;  // a flip chain's front holds a reference to its back buffer
    Surface* prev_ = nullptr;        // the list of live surfaces
    Surface* next_ = nullptr;
};

class Clipper final : public IDirectDrawClipper {
public:
    Clipper();
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT SetHWnd(DWORD flags, HWND hwnd) override;
    HRESULT GetHWnd(HWND* hwnd) override;

private:
    ~Clipper() override;
    ULONG refs = 1;
    HWND window = nullptr;
};

// DDPIXELFORMAT of a kit format, and the kit format of a DDPIXELFORMAT (false: none of ours).
void describeFormat(PixelFormat format, DDPIXELFORMAT* out);
bool parseFormat(const DDPIXELFORMAT& format, PixelFormat* out);
// The size the program fills in for a DDSURFACEDESC2: ours, or the record's 32-bit layout.
bool validDescSize(DWORD size);

}  // namespace kit::dd
