// The peer's frame over SDL2's software surfaces and software renderer.
#include "bench/peer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace bench {
namespace {

// Being noreturn, it lets the constructor use each pointer after its null check without another
// branch.
[[noreturn]] void sdlFailed(const char* what) {
    std::fprintf(stderr, "quill_bench: %s: %s\n", what, SDL_GetError());
    std::exit(1);
}

// The strip's two triangles, as the device draws them: (0, 1, 2) and (2, 1, 3).
constexpr int kQuadIndices[6] = {0, 1, 2, 2, 1, 3};

}  // namespace

Peer::Peer(const Setup& setup) {
    // Must come first: the canvas, text rectangles, texels and burst below are all read from the
    // current environment. They are copied, so a later change of set-up leaves this peer intact.
    useSetup(setup);
    // Target and canvas share this format, so the blits convert no pixels and the canvas bytes can
    // be copied as they are.
    const Uint32 format = setup.depth == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888;
    target_ = SDL_CreateRGBSurfaceWithFormat(0, setup.width, setup.height, setup.depth, format);
    if (target_ == nullptr) sdlFailed("SDL_CreateRGBSurfaceWithFormat");

    const void* pixels = nullptr;
    int w = 0, h = 0, pitch = 0;
    canvasPixels(&pixels, &w, &h, &pitch);
    canvas_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, setup.depth, format);
    if (canvas_ == nullptr) sdlFailed("SDL_CreateRGBSurfaceWithFormat");
    const int rowBytes = w * (setup.depth / 8);
    // Copied row by row because the two pitches may differ. Only the pixels' bytes are taken: 640
    // pixels at 16 bits are 1280 bytes.
    for (int y = 0; y < h; ++y)
        std::memcpy(static_cast<Uint8*>(canvas_->pixels) + y * canvas_->pitch, static_cast<const Uint8*>(pixels) + y * pitch,
                    static_cast<std::size_t>(rowBytes));
    // Pure green is the transparent colour, 0x07E0 in RGB565.
    SDL_SetColorKey(canvas_, SDL_TRUE, SDL_MapRGB(canvas_->format, 0, 255, 0));

    backgroundRect_ = {0, 0, 640, 480};
    stretched_ = setup.width != 640 || setup.height != 480;
    RECT dest, source;
    textWindowRects(&dest, &source);
    // A RECT holds edges and an SDL_Rect a size: left 100 and right 342 give a width of 242.
    textDest_ = {dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top};
    textSource_ = {source.left, source.top, source.right - source.left, source.bottom - source.top};

    renderer_ = SDL_CreateSoftwareRenderer(target_);
    if (renderer_ == nullptr) sdlFailed("SDL_CreateSoftwareRenderer");
    int tw = 0, th = 0;
    const std::uint32_t* texels = particleTexels(&tw, &th);
    std::vector<std::uint32_t> argb(texels, texels + tw * th);
    // The texels carry no alpha, and additive blending multiplies the source by it, so an alpha of
    // 0 would add nothing.
    for (std::uint32_t& t : argb) t |= 0xFF000000u;
    particle_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, tw, th);
    if (particle_ == nullptr) sdlFailed("SDL_CreateTexture");
    SDL_UpdateTexture(particle_, nullptr, argb.data(), tw * 4);
    SDL_SetTextureBlendMode(particle_, SDL_BLENDMODE_ADD);
    SDL_SetTextureScaleMode(particle_, SDL_ScaleModeLinear);

    // 100 matches the room in vertices_, four per particle; burstQuads stops at that maximum.
    // Particle 2 fills vertices 8 to 11.
    Quad quads[100];
    quads_ = burstQuads(quads, 100);
    for (int i = 0; i < quads_; ++i)
        for (int k = 0; k < 4; ++k) {
            SDL_Vertex& v = vertices_[4 * i + k];
            v.position = {quads[i].x[k], quads[i].y[k]};
            v.color = {quads[i].red, quads[i].green, quads[i].blue, 255};
            v.tex_coord = {quads[i].u[k], quads[i].v[k]};
        }
}

// The texture belongs to the renderer and the renderer draws into target_, so each goes before
// what it depends on.
Peer::~Peer() {
    SDL_DestroyTexture(particle_);
    SDL_DestroyRenderer(renderer_);
    SDL_FreeSurface(canvas_);
    SDL_FreeSurface(target_);
}

void Peer::background() {
    // A fresh local each time, because SDL writes the clipped rectangle back into it.
    SDL_Rect dest = {0, 0, target_->w, target_->h};
    if (stretched_)
        SDL_BlitScaled(canvas_, &backgroundRect_, target_, &dest);
    else
        SDL_BlitSurface(canvas_, &backgroundRect_, target_, &dest);
}

void Peer::textWindow() {
    SDL_Rect dest = textDest_;
    SDL_BlitScaled(canvas_, &textSource_, target_, &dest);
}

void Peer::fireworks() {
    // The indices count from the vertex pointer passed, so the same six serve every particle.
    for (int i = 0; i < quads_; ++i) SDL_RenderGeometry(renderer_, particle_, vertices_ + 4 * i, 4, kQuadIndices, 6);
    // SDL may queue draw calls; flushing puts the drawing inside the timed iteration.
    SDL_RenderFlush(renderer_);
}

// The order matters: the blits overwrite what is there, while the burst adds its light to the
// finished picture.
void Peer::frame() {
    background();
    textWindow();
    fireworks();
}

}  // namespace bench
