// The browser build has no SDL: naming it is an error, as naming an unknown backend is.
#include <cstdio>
#include <cstdlib>

#include "backend/backend.h"

namespace kit {

const Backend& sdlBackend() {
    std::fprintf(stderr, "quillbrook: the sdl backend does not exist in the browser: use web or headless\n");
    std::exit(2);
}

}  // namespace kit
