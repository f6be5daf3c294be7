// Fuzz target: any "Pelmora.dat" through the program's text-mode reader, the glyph mapping and the
// stamping of the four pages into a canvas that holds the real picture and font, as BuildCanvas does.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "backend/backend.h"
#include "fuzz/fuzz_input.h"
#include "scene/scene.h"
#include "surfaces/surfaces.h"

namespace {

// Made once: the canvas is the same for every input, only the text changes.
IDirectDrawSurface4* canvas() {
    static IDirectDrawSurface4* surface = [] {
        kit::selectBackend("headless");
        if (!kit::backend().init()) std::abort();
        IDirectDraw* first = nullptr;
        IDirectDraw4* directDraw = nullptr;
        if (DirectDrawCreate(nullptr, &first, nullptr) != DD_OK) std::abort();
        if (first->QueryInterface(IID_IDirectDraw4, reinterpret_cast<void**>(&directDraw)) != DD_OK) std::abort();
        first->Release();
        IDirectDrawSurface4* made = LoadBitmapSurface(directDraw, "IDB_BITMAP1", 0, 0);
        if (made == nullptr) std::abort();
        SetSurfaceColourKey(made, RGB(0, 255, 0));
        return made;
    }();
    return surface;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    IDirectDrawSurface4* surface = canvas();
    const std::string path = fuzz::writeInput(data, size, "Pelmora.dat");
    std::memset(TextPage, 0, sizeof TextPage);
    if (ReadTextPage(path.c_str()) != 1) std::abort();  // the file exists: it must be read
    MapGlyphs();
    for (INT glyph : GlyphIndices)
        if (glyph < 0 || glyph > BlankGlyph) std::abort();
    StampTextPage(surface);
    return 0;
}
