// One frame: the display test, the clock, the firework's step, the background and the moving text
// window from the canvas, the firework on top, the present, and recovery of lost surfaces.
#include "scene/scene.h"
#include "resource.h"
#include "state.h"
#include "surfaces/surfaces.h"

TextScrollerState TextScroller = {0.0, 0.0, 0, 2, 1, 0, 0};

namespace {
const DWORD CanvasBltFlags = DDBLT_WAIT | DDBLT_KEYSRC;

void RecoverLostSurfaces() {
    frameworkObject->RestoreSurfaces();
    RestoreSceneSurfaces();
    if (CanvasSurface->Restore() == DD_OK) {
        ReloadBitmapSurface(CanvasSurface, PictureName);
        StampTextPage(CanvasSurface);  // the key survives a restore; the stamped pages do not
    }
}
}  // namespace

void UpdateTextScroller() {
    TextScrollerState& s = TextScroller;
    s.wobblePhase = s.wobblePhase + 0.06;
    s.wobble = std::sin(s.wobblePhase) * 20.0;
    if (s.hold == 0) s.position += s.step;
    if (s.position > 300) {
        s.step = -s.step;
        s.pageX += 300;
        if (s.pageX > 599 && s.pageY == 0) {
            s.pageY = 160;
            s.pageX = 0;
        }
        if (s.pageX > 899 && s.pageY == 160) {
            s.pageY = 0;
            s.pageX = 0;
        }
    }
    if (s.position < 0) {
        s.step = -s.step;
        s.hold = 1;
        s.position = 0;
    }
    if (s.hold > 0 && ++s.hold > 800) s.hold = 0;
}

void TextWindowRects(LONG width, RECT* dest, RECT* source) {
    const TextScrollerState& s = TextScroller;
    dest->left = width - 300;
    dest->right = width - 58;
    dest->top = static_cast<LONG>((s.wobble + 40.0) - s.position);
    dest->bottom = static_cast<LONG>((s.wobble + 0.2 * s.position) + 200.0);
    source->left = s.pageX;
    source->right = s.pageX + 242;
    source->top = s.pageY + 500;
    source->bottom = s.pageY + 660;
    if (dest->top < 0) {
        // Rows above the screen are cut from the page's top, and the bottom edge rises with them.
        source->top -= dest->top;
        dest->bottom += dest->top;
        dest->top = 0;
    }
}

HRESULT RenderFrame() {
    if (FAILED(frameworkObject->directDraw->TestCooperativeLevel())) return S_OK;

    float time = static_cast<float>(timeGetTime()) * 0.001f;
    IDirect3DDevice3* device = frameworkObject->device;
    if (framesMoving || singleStep) {
        if (FAILED(StepFireworks(device, time))) return E_FAIL;
        singleStep = 0;
    }

    IDirectDrawSurface4* renderTarget = nullptr;
    if (FAILED(device->GetRenderTarget(&renderTarget))) return E_FAIL;

    UpdateTextScroller();

    RECT renderRect = frameworkObject->renderRect;
    RECT background = {0, 0, 640, 480};
    renderTarget->Blt(&renderRect, CanvasSurface, &background, CanvasBltFlags, nullptr);

    RECT dest, source;
    TextWindowRects(renderRect.right, &dest, &source);
    renderTarget->Blt(&dest, CanvasSurface, &source, CanvasBltFlags, nullptr);

    if (FAILED(DrawFireworks(device, frameworkObject->viewport, &frameworkObject->renderRect))) {
        renderTarget->Release();
        return E_FAIL;
    }

    if (frameworkObject->ShowFrame() == DDERR_SURFACELOST) RecoverLostSurfaces();
    renderTarget->Release();
    return S_OK;
}
