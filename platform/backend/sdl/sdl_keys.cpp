// SDL keys as Win32 virtual-key codes, by the kit's list of keys.
#include "backend/keys.h"
#include "backend/sdl/sdl_internal.h"

namespace kit::sdl {

int virtualKey(SDL_Keycode key) {
    switch (key) {
#define KIT_SDL_KEY(code, sdl, vk) \
    case SDLK_##sdl: return vk;
        KIT_KEYS(KIT_SDL_KEY)
#undef KIT_SDL_KEY
    default: return 0;
    }
}

}  // namespace kit::sdl
