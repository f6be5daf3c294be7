// Frames on the screen, in one of two ways chosen when the window is made:
// - an accelerated renderer: the frame goes into a streaming texture, which the GPU scales (letterboxed
//   in full screen) and shows at the display's rate (vsync);
// - no accelerated renderer (a software OpenGL such as llvmpipe, or none at all): the frame is scaled by
//   our own loop straight into the window's surface, which SDL hands to the display (X11 shared memory),
//   and the presents are paced to the display's rate here. Letting a software OpenGL scale it costs
//   several times more, and its threads spin at every swap.
// Either way the last frame stays available for repaints while the program draws nothing.
#include <time.h>

#include <algorithm>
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

namespace {

// ---- the surface way --------------------------------------------------------------------------------

// Scales the kept frame's changed rows into `area` of the surface (nearest pixel, as DirectDraw
// stretches), the bars black, and gathers the rectangles of the surface that changed: the display is
// sent only those (most of the picture stands still from frame to frame).
void scaleInto(SDL_Surface* surface, const SDL_Rect& area, bool whole) {
    State& s = state();
    const int outW = surface->w, outH = surface->h;
    auto row = [&](int y) { return reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) + std::ptrdiff_t(y) * surface->pitch); };
    s.changed.clear();
    const bool fits = area.x >= 0 && area.y >= 0 && area.w > 0 && area.h > 0 && area.x + area.w <= outW && area.y + area.h <= outH;
    if (!fits || s.lastW <= 0 || s.lastH <= 0) {
        for (int y = 0; y < outH; ++y) std::memset(row(y), 0, std::size_t(outW) * 4);
        s.changed.push_back(SDL_Rect{0, 0, outW, outH});
        return;
    }
    if (whole) {
        for (int y = 0; y < area.y; ++y) std::memset(row(y), 0, std::size_t(outW) * 4);
        for (int y = area.y + area.h; y < outH; ++y) std::memset(row(y), 0, std::size_t(outW) * 4);
        for (int y = area.y; y < area.y + area.h; ++y) {
            std::memset(row(y), 0, std::size_t(area.x) * 4);
            std::memset(row(y) + area.x + area.w, 0, std::size_t(outW - area.x - area.w) * 4);
        }
        s.changed.push_back(SDL_Rect{0, 0, outW, outH});
    }
    if (s.columnsFrom != s.lastW || int(s.columns.size()) != area.w) {
        s.columns.resize(std::size_t(area.w));
        for (int x = 0; x < area.w; ++x) s.columns[std::size_t(x)] = int(std::int64_t(x) * s.lastW / area.w);
        s.columnsFrom = s.lastW;
    }
    int previous = -1;
    for (int y = 0; y < area.h; ++y) {
        const int from = int(std::int64_t(y) * s.lastH / area.h);
        const State::Span span = whole ? State::Span{0, s.lastW} : s.dirty[std::size_t(from)];
        if (span.begin >= span.end) continue;
        // The columns that show source columns begin..end-1.
        const int x0 = int((std::int64_t(span.begin) * area.w + s.lastW - 1) / s.lastW);
        const int x1 = int((std::int64_t(span.end) * area.w + s.lastW - 1) / s.lastW);
        std::uint32_t* to = row(area.y + y) + area.x;
        if (from == previous) {
            std::memcpy(to + x0, row(area.y + y - 1) + area.x + x0, std::size_t(x1 - x0) * 4);
        } else if (area.w == s.lastW) {
            std::memcpy(to + x0, s.last.data() + std::size_t(from) * s.lastW + x0, std::size_t(x1 - x0) * 4);
        } else {
            const std::uint32_t* src = s.last.data() + std::size_t(from) * s.lastW;
            const int* columns = s.columns.data();
            for (int x = x0; x < x1; ++x) to[x] = src[columns[x]];
        }
        previous = from;
        if (whole) continue;
        // Rows that change together go as one rectangle.
        SDL_Rect r{area.x + x0, area.y + y, x1 - x0, 1};
        if (!s.changed.empty()) {
            SDL_Rect& b = s.changed.back();
            if (b.y + b.h == r.y) {
                const int left = std::min(b.x, r.x), right = std::max(b.x + b.w, r.x + r.w);
                b.x = left;
                b.w = right - left;
                ++b.h;
                continue;
            }
        }
        s.changed.push_back(r);
    }
}

// Scales the kept frame into the window's surface, not yet shown; null when the window has none.
// `whole` redraws every pixel (a repaint), else only what changed since the last present.
SDL_Surface* drawIntoSurface(bool whole) {
    State& s = state();
    SDL_Surface* surface = SDL_GetWindowSurface(s.window);  // made again by SDL after a size change
    if (!surface || SDL_BYTESPERPIXEL(surface->format->format) != 4) {
        debugLog("window surface: %s", surface ? "not 32-bit" : SDL_GetError());
        return nullptr;
    }
    // A new surface (after a size change) holds nothing yet.
    whole = whole || surface != s.surface || surface->w != s.surfaceW || surface->h != s.surfaceH;
    s.surface = surface;
    s.surfaceW = surface->w;
    s.surfaceH = surface->h;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return nullptr;
    scaleInto(surface, letterbox(surface->w, surface->h, s.lastW, s.lastH), whole);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    return surface;
}

// Shows the kept frame through the window's surface; false when the window has none.
bool showThroughSurface(bool whole) {
    State& s = state();
    if (!drawIntoSurface(whole)) return false;
    if (s.changed.empty()) return true;
    return SDL_UpdateWindowSurfaceRects(s.window, s.changed.data(), int(s.changed.size())) == 0;
}

}  // namespace

namespace {

// Keeps the frame as XRGB (a 5-6-5 frame also as it came), noting in each row the span of pixels that
// differ from the frame before: repaints and size changes scale it again, presents send only what
// changed, and only changed pixels are widened.
void keep(const Frame& frame) {
    State& s = state();
    const int w = frame.width, bytes = frame.format == PixelFormat::RGB565 ? 2 : 4;
    const bool fresh = s.lastW != w || s.lastH != frame.height || s.lastFormat != frame.format;
    if (fresh) {
        s.last.assign(std::size_t(w) * frame.height, 0);
        s.raw.assign(bytes == 2 ? std::size_t(w) * 2 * frame.height : 0, 0);
        s.dirty.assign(std::size_t(frame.height), State::Span{0, w});
        s.lastW = w;
        s.lastH = frame.height;
        s.lastFormat = frame.format;
        s.columnsFrom = 0;
    }
    for (int y = 0; y < frame.height; ++y) {
        const auto* now = static_cast<const std::uint8_t*>(frame.pixels) + std::ptrdiff_t(y) * frame.pitch;
        auto* kept = reinterpret_cast<std::uint8_t*>(s.last.data() + std::size_t(y) * w);
        std::uint8_t* before = bytes == 2 ? s.raw.data() + std::size_t(y) * w * 2 : kept;
        State::Span& span = s.dirty[std::size_t(y)];
        span = fresh ? State::Span{0, w} : changedSpan(before, now, w, bytes);
        if (span.begin >= span.end) continue;
        const std::size_t at = std::size_t(span.begin) * bytes, n = std::size_t(span.end - span.begin) * bytes;
        std::memcpy(before + at, now + at, n);
        if (bytes == 2) widenRow(now + at, kept + std::size_t(span.begin) * 4, span.end - span.begin);
    }
}

// Waits for the next of the display's refreshes: a present never comes sooner than one period after the
// one before, and a late one starts the count afresh rather than hurrying the next ones.
void pace() {
    State& s = state();
    int rate = 60;
    SDL_DisplayMode mode{};
    int display = SDL_GetWindowDisplayIndex(s.window);
    if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate >= 24) rate = mode.refresh_rate;
    const Uint64 frequency = SDL_GetPerformanceFrequency();
    const Uint64 period = frequency / Uint64(rate);
    Uint64 now = SDL_GetPerformanceCounter();
    if (s.nextPresent > now) {
        const Uint64 wait = s.nextPresent - now;
        struct timespec t = {time_t(wait / frequency), long((wait % frequency) * 1000000000ull / frequency)};
        while (nanosleep(&t, &t) != 0) {
        }
        now = s.nextPresent;
    }
    s.nextPresent = now - s.nextPresent < period ? s.nextPresent + period : now + period;
}

// ---- the renderer way -------------------------------------------------------------------------------

bool rendererTakes(SDL_Renderer* renderer, Uint32 format) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
    for (Uint32 i = 0; i < info.num_texture_formats; ++i)
        if (info.texture_formats[i] == format) return true;
    return false;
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

void presentThroughTexture(const Frame& frame) {
    State& s = state();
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
    repaint();
}

}  // namespace

void repaint(const Overlay& over) {
    State& s = state();
    if (!s.window || x11IntroGone()) return;  // a window destroyed from outside shows nothing more
    if (!s.renderer) {
        if (s.lastW > 0 && !over) {
            showThroughSurface(true);
            return;
        }
        SDL_Surface* surface = s.lastW > 0 ? drawIntoSurface(true) : SDL_GetWindowSurface(s.window);
        if (!surface) return;
        // Black until the first frame, rather than whatever lay beneath the window.
        if (s.lastW <= 0) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        if (over) over(nullptr, surface);
        SDL_UpdateWindowSurface(s.window);
        return;
    }
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(s.renderer, &w, &h);
    SDL_SetRenderDrawColor(s.renderer, 0, 0, 0, 255);
    SDL_RenderClear(s.renderer);
    if (s.haveFrame && s.texture) {
        SDL_Rect area = letterbox(w, h, s.textureW, s.textureH);
        SDL_RenderCopy(s.renderer, s.texture, nullptr, &area);
    }
    if (over) over(s.renderer, nullptr);
    SDL_RenderPresent(s.renderer);
}

void present(const Frame& frame) {
    State& s = state();
    if (!s.window || x11IntroGone() || !frame.pixels || frame.width <= 0 || frame.height <= 0) return;
    if (s.firstPresent == 0) s.firstPresent = SDL_GetTicks64();
    ++s.presents;
    if (s.renderer) {
        presentThroughTexture(frame);
        return;
    }
    keep(frame);
    s.haveFrame = true;
    pace();
    showThroughSurface(false);
}

bool readWindowPixels(std::vector<std::uint32_t>* pixels, int* w, int* h) {
    State& s = state();
    if (!s.window || !pixels) return false;
    int ow = 0, oh = 0;
    if (!s.renderer) {
        SDL_Surface* surface = SDL_GetWindowSurface(s.window);
        if (!surface || SDL_BYTESPERPIXEL(surface->format->format) != 4) return false;
        ow = surface->w;
        oh = surface->h;
        pixels->assign(std::size_t(ow) * oh, 0);
        for (int y = 0; y < oh; ++y)
            std::memcpy(pixels->data() + std::size_t(y) * ow, static_cast<std::uint8_t*>(surface->pixels) + std::ptrdiff_t(y) * surface->pitch,
                        std::size_t(ow) * 4);
    } else {
        if (SDL_GetRendererOutputSize(s.renderer, &ow, &oh) != 0 || ow <= 0 || oh <= 0) return false;
        repaint();
        pixels->assign(static_cast<std::size_t>(ow) * oh, 0);
        if (SDL_RenderReadPixels(s.renderer, nullptr, SDL_PIXELFORMAT_RGB888, pixels->data(), ow * 4) != 0) return false;
        SDL_RenderPresent(s.renderer);
    }
    if (w) *w = ow;
    if (h) *h = oh;
    return true;
}

}  // namespace kit::sdl
