// Blt, BltFast and Flip: the checks that refuse a blit, and showing frames. A rectangle that is
// empty, inverted or reaches outside its surface refuses the whole blit; nothing is clipped.
#include <climits>

#include "ddraw/blit.h"
#include "ddraw/objects.h"

namespace kit::dd {

// Hands pixels of a surface to the backend without copying them.
void Surface::show(const Surface& source, const RECT& rect) const {
    // Memory that nothing has drawn into yet holds no picture: there is nothing to show.
    if (!source.drawn_) return;
    Frame frame;
    frame.pixels = source.memory_ + static_cast<std::ptrdiff_t>(rect.top) * source.pitch_ +
                   rect.left * bytesPerPixel(source.format_);
    frame.width = rect.right - rect.left;
    frame.height = rect.bottom - rect.top;
    frame.pitch = source.pitch_;
    frame.format = source.format_;
    backend().present(frame);
}

HRESULT Surface::blit(const RECT* destRect, Surface* src, const RECT* srcRect, bool keyed) {
    if (src->lost_) return DDERR_SURFACELOST;
    if (src->busy()) return DDERR_SURFACEBUSY;
    if (src->memory_ == nullptr) return DDERR_UNSUPPORTED;
    const RECT s = srcRect != nullptr ? *srcRect : src->bounds();
    if (!src->contains(s)) return DDERR_INVALIDRECT;

    // The window's primary: what lands on it is shown in the client area. Where the window sits
    // on the desktop is the backend's business, so only the rectangle's shape is checked.
    if (showsWindow_) {
        if (destRect != nullptr && (destRect->left >= destRect->right || destRect->top >= destRect->bottom))
            return DDERR_INVALIDRECT;
        show(*src, s);
        return DD_OK;
    }

    const RECT d = destRect != nullptr ? *destRect : bounds();
    if (!contains(d)) return DDERR_INVALIDRECT;
    if (src->format_ != format_) return DDERR_INVALIDPARAMS;
    if (keyed && !src->hasKey_) return DDERR_NOCOLORKEY;
    copyPixels(buffer(), d, src->buffer(), s, keyed, src->key_.dwColorSpaceLowValue);
    drawn_ = true;
    if (caps_ & DDSCAPS_PRIMARYSURFACE) show(*this, bounds());
    return DD_OK;
}

HRESULT Surface::Blt(RECT* destRect, IDirectDrawSurface4* src, RECT* srcRect, DWORD flags, DDBLTFX* fx) {
    if (lost_) return DDERR_SURFACELOST;
    if (busy()) return DDERR_SURFACEBUSY;
    if (flags & DDBLT_COLORFILL) {
        if (fx == nullptr) return DDERR_INVALIDPARAMS;
        if (memory_ == nullptr) return DDERR_UNSUPPORTED;
        const RECT d = destRect != nullptr ? *destRect : bounds();
        if (!contains(d)) return DDERR_INVALIDRECT;
        fillPixels(buffer(), d, fx->dwFillColor);
        drawn_ = true;
        if (caps_ & DDSCAPS_PRIMARYSURFACE) show(*this, bounds());
        return DD_OK;
    }
    Surface* source = from(src);
    if (source == nullptr) return DDERR_INVALIDPARAMS;
    return blit(destRect, source, srcRect, (flags & DDBLT_KEYSRC) != 0);
}

HRESULT Surface::BltFast(DWORD x, DWORD y, IDirectDrawSurface4* src, RECT* srcRect, DWORD trans) {
    if (lost_) return DDERR_SURFACELOST;
    if (busy()) return DDERR_SURFACEBUSY;
    Surface* source = from(src);
    if (source == nullptr) return DDERR_INVALIDPARAMS;
    const RECT s = srcRect != nullptr ? *srcRect : source->bounds();
    // Far-off positions are refused as outside the surface rather than wrapped around.
    if (x > DWORD(INT_MAX / 2) || y > DWORD(INT_MAX / 2)) return DDERR_INVALIDRECT;
    const long long w = static_cast<long long>(s.right) - s.left, h = static_cast<long long>(s.bottom) - s.top;
    if (w > INT_MAX / 2 || h > INT_MAX / 2) return DDERR_INVALIDRECT;
    const RECT d = {LONG(x), LONG(y), LONG(x + w), LONG(y + h)};
    return blit(&d, source, &s, (trans & DDBLTFAST_SRCCOLORKEY) != 0);
}

// Shows the back buffer. The two buffers keep their memory: the program draws every pixel of the
// back buffer each frame, and the Direct3D device keeps drawing into the same memory.
HRESULT Surface::Flip(IDirectDrawSurface4* target, DWORD) {
    if (backBuffer_ == nullptr) return DDERR_NOTFLIPPABLE;
    if (target != nullptr && from(target) != backBuffer_) return DDERR_INVALIDPARAMS;
    if (lost_ || backBuffer_->lost_) return DDERR_SURFACELOST;
    if (busy() || backBuffer_->busy()) return DDERR_SURFACEBUSY;
    show(*backBuffer_, backBuffer_->bounds());
    return DD_OK;
}

}  // namespace kit::dd
