// Frames on the screen: upload into a streaming texture, show it (letterboxed in full screen), keep it
// for repaints and for the modal loops that draw over it.
#include <cmath>

#include "backend/sdl/sdl_internal.h"

namespace kit::sdl {

SDL_Rect letterbox(int outW, int outH, int frameW, int frameH) {
    if (outW <= 0 || outH <= 0 || frameW <= 0 || frameH <= 0) return SDL_Rect{0, 0, outW, outH};
    float want = static_cast<float>(frameW) / frameH;
    float real = static_cast<float>(outW) / outH;
    SDL_Rect r{0, 0, outW, outH};
    if (std::fabs(want - real) < 0.0001f) return r;
    if (want > real) {  // wider than the output: bars above and below
        float scale = static_cast<float>(outW) / frameW;
        r.h = static_cast<int>(std::floor(frameH * scale));
        r.y = (outH - r.h) / 2;
    } else {  // narrower: bars left and right
        float scale = static_cast<float>(outH) / frameH;
        r.w = static_cast<int>(std::floor(frameW * scale));
        r.x = (outW - r.w) / 2;
    }
    return r;
}

SDL_Rect frameArea() {
    State& s = state();
    int w = 0, h = 0;
    if (s.window) SDL_GetWindowSize(s.window, &w, &h);
    return s.fullScreen ? letterbox(w, h, s.fullW, s.fullH) : SDL_Rect{0, 0, w, h};
}

void drawLastFrame(const SDL_Rect* area) {
    State& s = state();
    SDL_SetRenderDrawColor(s.renderer, 0, 0, 0, 255);
    SDL_RenderClear(s.renderer);
    if (s.haveFrame && s.texture) SDL_RenderCopy(s.renderer, s.texture, nullptr, area);
}

void repaint() {
    State& s = state();
    if (!s.renderer) return;
    drawLastFrame(nullptr);
    SDL_RenderPresent(s.renderer);
}

void present(const Frame& frame) {
    State& s = state();
    if (!s.renderer || !frame.pixels || frame.width <= 0 || frame.height <= 0) return;
    if (!s.texture || s.textureW != frame.width || s.textureH != frame.height || s.textureFormat != frame.format) {
        if (s.texture) SDL_DestroyTexture(s.texture);
        Uint32 format = frame.format == PixelFormat::RGB565 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888;
        s.texture = SDL_CreateTexture(s.renderer, format, SDL_TEXTUREACCESS_STREAMING, frame.width, frame.height);
        s.haveFrame = false;
        if (!s.texture) {
            debugLog("SDL_CreateTexture %dx%d: %s", frame.width, frame.height, SDL_GetError());
            return;
        }
        // Full screen scales the frame: smooth it rather than doubling every other pixel.
        SDL_SetTextureScaleMode(s.texture, SDL_ScaleModeLinear);
        s.textureW = frame.width;
        s.textureH = frame.height;
        s.textureFormat = frame.format;
    }
    // A streaming texture takes the rows straight from the frame: one pass, no allocation (SDL keeps
    // the conversion buffer of a format the driver lacks with the texture).
    if (SDL_UpdateTexture(s.texture, nullptr, frame.pixels, frame.pitch) != 0) {
        debugLog("SDL_UpdateTexture: %s", SDL_GetError());
        return;
    }
    s.haveFrame = true;
    drawLastFrame(nullptr);
    SDL_RenderPresent(s.renderer);
}

bool readWindowPixels(std::vector<std::uint32_t>* pixels, int* w, int* h) {
    State& s = state();
    if (!s.renderer || !pixels) return false;
    int ow = 0, oh = 0;
    if (SDL_GetRendererOutputSize(s.renderer, &ow, &oh) != 0 || ow <= 0 || oh <= 0) return false;
    // With a logical size SDL reads only the letterbox: read the whole window with it off.
    int lw = 0, lh = 0;
    SDL_RenderGetLogicalSize(s.renderer, &lw, &lh);
    SDL_RenderSetLogicalSize(s.renderer, 0, 0);
    SDL_Rect area = frameArea();
    drawLastFrame(&area);
    pixels->assign(static_cast<std::size_t>(ow) * oh, 0);
    bool ok = SDL_RenderReadPixels(s.renderer, nullptr, SDL_PIXELFORMAT_RGB888, pixels->data(), ow * 4) == 0;
    SDL_RenderPresent(s.renderer);
    if (lw > 0 && lh > 0) SDL_RenderSetLogicalSize(s.renderer, lw, lh);
    if (w) *w = ow;
    if (h) *h = oh;
    return ok;
}

}  // namespace kit::sdl
