// The peer: the intro's frame composed with SDL2's own software paths over a surface of the same
// size and format, from the same canvas pixels, with the same particle squares and colours.
#pragma once
#include <SDL2/SDL.h>

#include "bench/bench.h"

namespace bench {

class Peer {
public:
    // Takes the canvas, the text window's rectangles and the burst from the program's environment,
    // which must be the one of `setup`.
    explicit Peer(const Setup& setup);
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // SDL_BlitSurface with the colour key (SDL_BlitScaled when the target is bigger).
    void background();
    // SDL_BlitScaled with the colour key, 242x160 onto the text window.
    void textWindow();
    // SDL_RenderGeometry: one call per particle, textured, colour-modulated, SDL_BLENDMODE_ADD,
    // on a software renderer over the target surface, flushed.
    void fireworks();
    void frame();

    SDL_Surface* target() const { return target_; }

private:
    SDL_Surface* target_ = nullptr;
    SDL_Surface* canvas_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* particle_ = nullptr;
    SDL_Rect backgroundRect_{}, textSource_{}, textDest_{};
    bool stretched_ = false;
    int quads_ = 0;
    SDL_Vertex vertices_[4 * 100];
};

}  // namespace bench
