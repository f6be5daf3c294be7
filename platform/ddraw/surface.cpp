// Surfaces: memory, reference counts, the list of live surfaces, colour keys, locks, device
// contexts, loss and restoring.
#include <cstdlib>
#include <cstring>
#include <new>

#include "ddraw/blit.h"
#include "ddraw/objects.h"
#include "services/faults.h"
#include "services/objects.h"

namespace kit::dd {
namespace {

// Allocates zeroed pixel memory for surfaces and keeps each one on a doubly linked list from
// creation until its last Release. The list is how a bare interface pointer is matched to a kit
// object, and how loss and restoring reach many surfaces at once. Lock and GetDC hand out the
// pixels, make the surface busy and set drawn_; blits refuse a busy surface, and nothing is
// presented from one whose drawn_ is false. Loss only sets a flag and leaves the block allocated;
// restoring fills that block with junk and clears both flags.
Surface* liveSurfaces = nullptr;  // head of the list of live surfaces

}  // namespace

// On success the caller owns the one reference the object starts with. The surface joins the list
// and takes its owner reference before its memory is allocated; the destructor undoes both, so a
// failed allocation needs no more than Release.
HRESULT Surface::create(DirectDraw* owner, DWORD caps, int width, int height, PixelFormat format, bool showsWindow,
                        Surface** out) {
    *out = nullptr;
    Surface* surface = new (std::nothrow) Surface();
    if (surface == nullptr) return DDERR_OUTOFMEMORY;
    countObject("surface", +1);
    surface->owner_ = owner;
    owner->AddRef();
    surface->caps_ = caps;
    surface->width_ = width;
    surface->height_ = height;
    surface->format_ = format;
    surface->showsWindow_ = showsWindow;
    surface->next_ = liveSurfaces;
    if (liveSurfaces != nullptr) liveSurfaces->prev_ = surface;
    liveSurfaces = surface;

    if (!showsWindow) {
        // Rows start on 16-byte boundaries, the whole block on a cache line.
        surface->pitch_ = (width * bytesPerPixel(format) + 15) & ~15;
        // aligned_alloc wants a size that is a multiple of the alignment. For 5 by 3 pixels of 4
        // bytes, 20 + 15 = 35 rounds down to a pitch of 32, and 96 + 63 = 159 rounds down to 128
        // bytes.
        const std::size_t bytes = (static_cast<std::size_t>(surface->pitch_) * height + 63) & ~std::size_t(63);
        surface->memory_ = static_cast<std::uint8_t*>(std::aligned_alloc(64, bytes));
        if (surface->memory_ == nullptr) {
            surface->Release();
            return DDERR_OUTOFMEMORY;
        }
        std::memset(surface->memory_, 0, bytes);
    }
    *out = surface;
    return DD_OK;
}

// Leaves the list first, because releasing the back buffer can run this destructor for that
// surface and change the same list. The device context goes before the pixels it was made over.
Surface::~Surface() {
    if (prev_ != nullptr) prev_->next_ = next_;
    else liveSurfaces = next_;
    if (next_ != nullptr) next_->prev_ = prev_;
    if (dc_ != nullptr) releaseBufferDC(dc_);
    if (clipper_ != nullptr) clipper_->Release();
    if (backBuffer_ != nullptr) backBuffer_->Release();
    std::free(memory_);
    owner_->Release();
    countObject("surface", -1);
}

Surface* Surface::from(IDirectDrawSurface4* surface) {
    if (surface == nullptr) return nullptr;
    // Compares addresses without reading through the argument, so a pointer to an object that is
    // gone simply finds no match.
    for (Surface* s = liveSurfaces; s != nullptr; s = s->next_)
        if (static_cast<IDirectDrawSurface4*>(s) == surface) return s;
    return nullptr;
}

void Surface::loseAll() {
    for (Surface* s = liveSurfaces; s != nullptr; s = s->next_) s->lost_ = true;
}

// Goes on past a failure, so one surface does not keep the others lost. A back buffer that its
// front has already restored returns DD_OK from its own Restore.
HRESULT Surface::restoreAll(DirectDraw* owner) {
    HRESULT result = DD_OK;
    for (Surface* s = liveSurfaces; s != nullptr; s = s->next_) {
        if (s->owner_ != owner) continue;
        const HRESULT hr = s->Restore();
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    return result;
}

HRESULT Surface::QueryInterface(REFIID iid, void** out) {
    if (out == nullptr) return E_INVALIDARG;
    *out = nullptr;
    if (!(iid == IID_IDirectDrawSurface4)) return E_NOINTERFACE;
    AddRef();
    *out = static_cast<IDirectDrawSurface4*>(this);
    return S_OK;
}

ULONG Surface::AddRef() { return ++refs_; }

ULONG Surface::Release() {
    // The count is copied because the object, refs_ included, is gone after the delete.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

PixelBuffer Surface::buffer() const { return {memory_, width_, height_, pitch_, format_}; }

// Takes over the caller's reference without an AddRef; the destructor releases it. When it returns
// false the reference is still the caller's.
bool Surface::attach(Surface* backBuffer) {
    if (backBuffer_ != nullptr) return false;
    backBuffer_ = backBuffer;
    return true;
}

bool Surface::contains(const RECT& r) const {
    // Right and bottom are exclusive: on a 640 by 480 surface {0, 0, 640, 480} passes, while a
    // right edge of 641 or an empty rectangle fails.
    return r.left < r.right && r.top < r.bottom && r.left >= 0 && r.top >= 0 && r.right <= width_ &&
           r.bottom <= height_;
}

HRESULT Surface::GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface4** out) {
    if (caps == nullptr || out == nullptr) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    // Either capability bit is enough to ask for the back buffer, and other bits in the request
    // are ignored.
    if (backBuffer_ == nullptr || (caps->dwCaps & (DDSCAPS_BACKBUFFER | DDSCAPS_FLIP)) == 0) return DDERR_NOTFOUND;
    backBuffer_->AddRef();
    *out = backBuffer_;
    return DD_OK;
}

HRESULT Surface::GetCaps(DDSCAPS2* caps) {
    if (caps == nullptr) return DDERR_INVALIDPARAMS;
    *caps = DDSCAPS2{};
    caps->dwCaps = caps_;
    return DD_OK;
}

HRESULT Surface::SetColorKey(DWORD flags, DDCOLORKEY* key) {
    if ((flags & DDCKEY_SRCBLT) == 0) return DDERR_UNSUPPORTED;  // only source keys for blits
    // A null key removes the colour key, after which keyed blits from this surface fail with
    // DDERR_NOCOLORKEY.
    hasKey_ = key != nullptr;
    key_ = key != nullptr ? *key : DDCOLORKEY{0, 0};
    return DD_OK;
}

HRESULT Surface::GetColorKey(DWORD flags, DDCOLORKEY* key) {
    if (key == nullptr || (flags & DDCKEY_SRCBLT) == 0) return DDERR_INVALIDPARAMS;
    if (!hasKey_) return DDERR_NOCOLORKEY;
    *key = key_;
    return DD_OK;
}

HRESULT Surface::GetPixelFormat(DDPIXELFORMAT* format) {
    if (format == nullptr) return DDERR_INVALIDPARAMS;
    describeFormat(format_, format);
    return DD_OK;
}

HRESULT Surface::GetSurfaceDesc(DDSURFACEDESC2* desc) {
    if (desc == nullptr || !validDescSize(desc->dwSize)) return DDERR_INVALIDPARAMS;
    // The caller's size is saved over the reset, since two record sizes are accepted and it must
    // get back the one it passed.
    const DWORD size = desc->dwSize;
    *desc = DDSURFACEDESC2{};
    desc->dwSize = size;
    desc->dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
    desc->dwWidth = static_cast<DWORD>(width_);
    desc->dwHeight = static_cast<DWORD>(height_);
    desc->lPitch = pitch_;
    describeFormat(format_, &desc->ddpfPixelFormat);
    desc->ddsCaps.dwCaps = caps_;
    if (backBuffer_ != nullptr) {
        desc->dwFlags |= DDSD_BACKBUFFERCOUNT;
        desc->dwBackBufferCount = 1;
    }
    if (hasKey_) {
        desc->dwFlags |= DDSD_CKSRCBLT;
        desc->ddckCKSrcBlt = key_;
    }
    return DD_OK;
}

HRESULT Surface::Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD, HANDLE) {
    if (desc == nullptr || !validDescSize(desc->dwSize)) return DDERR_INVALIDPARAMS;
    if (lost_) return DDERR_SURFACELOST;
    if (memory_ == nullptr) return DDERR_UNSUPPORTED;  // the window's primary has no memory of its own
    std::int32_t code = 0;
    // An injected failure returns before the lock is counted, so the caller has nothing to unlock.
    if (takeFault(Fault::LockBusy, &code)) return code;
    const RECT area = rect != nullptr ? *rect : bounds();
    if (!contains(area)) return DDERR_INVALIDRECT;
    GetSurfaceDesc(desc);
    desc->dwFlags |= DDSD_LPSURFACE;
    // With a pitch of 32 and 4 bytes a pixel, a rectangle at left 3, top 2 starts at byte 2 * 32 +
    // 3 * 4 = 76.
    desc->lpSurface = memory_ + static_cast<std::ptrdiff_t>(area.top) * pitch_ + area.left * bytesPerPixel(format_);
    ++locks_;
    // Writes through the pointer cannot be observed, so a lock counts as drawing.
    drawn_ = true;
    return DD_OK;
}

HRESULT Surface::Unlock(RECT*) {
    // Locks are counted, not matched by rectangle: after two Locks the surface stays busy until
    // the second Unlock.
    if (locks_ == 0) return DDERR_NOTLOCKED;
    --locks_;
    return DD_OK;
}

HRESULT Surface::GetDC(HDC* dc) {
    if (dc == nullptr) return DDERR_INVALIDPARAMS;
    *dc = nullptr;
    if (lost_) return DDERR_SURFACELOST;
    if (dc_ != nullptr) return DDERR_DCALREADYCREATED;
    if (memory_ == nullptr) return DDERR_CANTCREATEDC;
    dc_ = createBufferDC(buffer());
    if (dc_ == nullptr) return DDERR_CANTCREATEDC;
    *dc = dc_;
    drawn_ = true;
    return DD_OK;
}

HRESULT Surface::ReleaseDC(HDC dc) {
    if (dc_ == nullptr || dc != dc_) return DDERR_INVALIDPARAMS;
    releaseBufferDC(dc_);
    dc_ = nullptr;
    return DD_OK;
}

HRESULT Surface::IsLost() { return lost_ ? DDERR_SURFACELOST : DD_OK; }

void Surface::restoreMemory() {
    if (memory_ != nullptr) fillJunk(buffer());
    lost_ = false;
    drawn_ = false;
}

// Restoring gives the memory back with its contents gone; the colour key stays. A flip chain's
// front restores its back buffer with it.
HRESULT Surface::Restore() {
    // A surface that is not lost keeps its pixels; without this check they would be overwritten
    // with junk.
    if (!lost_) return DD_OK;
    std::int32_t code = 0;
    // "restore-offscreen" fails only plain off-screen surfaces, not the buffers that are drawn into.
    const bool offscreen = (caps_ & DDSCAPS_OFFSCREENPLAIN) && !(caps_ & DDSCAPS_3DDEVICE);
    // On failure the surface stays lost, so Restore can be tried again.
    if (takeFault(Fault::Restore, &code) || (offscreen && takeFault(Fault::RestoreOffscreen, &code))) return code;
    restoreMemory();
    if (backBuffer_ != nullptr && backBuffer_->lost_) backBuffer_->restoreMemory();
    return DD_OK;
}

HRESULT Surface::SetClipper(IDirectDrawClipper* clipper) {
    // AddRef comes before Release so that setting the same clipper again cannot drop its last
    // reference in between.
    if (clipper != nullptr) clipper->AddRef();
    if (clipper_ != nullptr) clipper_->Release();
    clipper_ = clipper;
    return DD_OK;
}

}  // namespace kit::dd

namespace kit {

// The result always has memory: create fails without it, except for a window's primary, which is
// refused here. A null out makes this a plain check.
bool drawableSurface(IDirectDrawSurface4* surface, PixelBuffer* out) {
    dd::Surface* s = dd::Surface::from(surface);
    if (s == nullptr || s->lost() || s->showsWindow()) return false;
    if (out != nullptr) *out = s->buffer();
    return true;
}

bool drawIntoSurface(IDirectDrawSurface4* surface, PixelBuffer* out) {
    if (!drawableSurface(surface, out)) return false;
    // Without this mark, a frame drawn straight into the buffer would be held back by show as
    // undrawn.
    dd::Surface::from(surface)->markDrawn();
    return true;
}

void loseAllSurfaces() { dd::Surface::loseAll(); }

}  // namespace kit
