// Frames on the screen: upload into a streaming texture, show it (letterboxed in full screen), keep it
// for repaints and for the modal loops that draw over it. The upload reads the frame once: straight
// into a texture of its own format where the renderer has one, else (5-6-5 on OpenGL) widened by
// our own loop into the locked texture, without SDL's conversion and the blit map it makes each time.
#include <cmath>
#include <cstdint>
#include <cstring>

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

namespace {

bool rendererTakes(SDL_Renderer* renderer, Uint32 format) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
    for (Uint32 i = 0; i < info.num_texture_formats; ++i)
        if (info.texture_formats[i] == format) return true;
    return false;
}

// 5-6-5 to XRGB, each channel's top bits repeated into its low ones (as SDL widens them).
void widenRow(const std::uint8_t* from, std::uint8_t* to, int width) {
    for (int x = 0; x < width; ++x) {
        std::uint16_t v;
        std::memcpy(&v, from + 2 * x, 2);
        const std::uint32_t r = v >> 11, g = (v >> 5) & 63, b = v & 31;
        const std::uint32_t p = ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
        std::memcpy(to + 4 * x, &p, 4);
    }
}

// Copies the frame into the texture in one pass over its rows.
bool upload(SDL_Texture* texture, const Frame& frame) {
    Uint32 format = 0;
    if (SDL_QueryTexture(texture, &format, nullptr, nullptr, nullptr) != 0) return false;
    if (frame.format == PixelFormat::XRGB8888 || format == SDL_PIXELFORMAT_RGB565)
        return SDL_UpdateTexture(texture, nullptr, frame.pixels, frame.pitch) == 0;
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) return false;
    for (int y = 0; y < frame.height; ++y)
        widenRow(static_cast<const std::uint8_t*>(frame.pixels) + static_cast<std::ptrdiff_t>(y) * frame.pitch,
                 static_cast<std::uint8_t*>(pixels) + static_cast<std::ptrdiff_t>(y) * pitch, frame.width);
    SDL_UnlockTexture(texture);
    return true;
}

}  // namespace

void present(const Frame& frame) {
    State& s = state();
    if (!s.renderer || !frame.pixels || frame.width <= 0 || frame.height <= 0) return;
    if (!s.texture || s.textureW != frame.width || s.textureH != frame.height || s.textureFormat != frame.format) {
        if (s.texture) SDL_DestroyTexture(s.texture);
        // 5-6-5 frames go into an XRGB texture where the renderer has no 5-6-5 one.
        const bool native = frame.format == PixelFormat::XRGB8888 || rendererTakes(s.renderer, SDL_PIXELFORMAT_RGB565);
        Uint32 format = native && frame.format == PixelFormat::RGB565 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888;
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
    if (!upload(s.texture, frame)) {
        debugLog("texture upload: %s", SDL_GetError());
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
