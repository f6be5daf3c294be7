// Message boxes: SDL's own box, or standard error where no display can show one.
#include <cstdio>

#include "backend/sdl/sdl_internal.h"

namespace kit::sdl {

void messageBox(const char* text, const char* caption, unsigned flags) {
    text = text ? text : "";
    caption = caption ? caption : "";
    Uint32 icon = SDL_MESSAGEBOX_INFORMATION;
    switch (flags & 0xF0) {
    case 0x10: icon = SDL_MESSAGEBOX_ERROR; break;    // MB_ICONERROR
    case 0x30: icon = SDL_MESSAGEBOX_WARNING; break;  // MB_ICONWARNING
    default: break;
    }
    // Over the program's window when it shows, so that a full-screen window cannot hide the box.
    SDL_Window* owner = state().window;
    if (owner && (SDL_GetWindowFlags(owner) & SDL_WINDOW_SHOWN) == 0) owner = nullptr;
    if (SDL_ShowSimpleMessageBox(icon, caption, text, owner) == 0) return;
    debugLog("message box: %s", SDL_GetError());
    std::fprintf(stderr, "%s: %s\n", caption, text);
    std::fflush(stderr);
}

}  // namespace kit::sdl
