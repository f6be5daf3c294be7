// quill-art OUTDIR: writes IDB_BITMAP1.bmp (the 640x865 canvas) and FIREWORK.BMP (the particle
// texture) into OUTDIR.
#include <cstdio>
#include <string>

#include "art.h"

namespace art {

// The particle texture: a soft spot, brightest at column 3, row 3; last row and column nearly black.
const std::uint8_t kSpotLevels[kSpotSize][kSpotSize] = {
    {4, 20, 60, 68, 60, 28, 4, 4},
    {20, 52, 100, 108, 100, 52, 28, 4},
    {60, 100, 164, 188, 164, 100, 68, 4},
    {68, 108, 180, 220, 188, 108, 76, 4},
    {60, 100, 164, 188, 172, 100, 68, 4},
    {28, 60, 100, 116, 108, 60, 36, 4},
    {4, 28, 68, 76, 68, 28, 4, 4},
    {4, 4, 4, 4, 4, 4, 4, 4},
};

}  // namespace art

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quill-art OUTDIR\n");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";

    // Everything below the background (font strip gaps, text-block area) stays key colour.
    art::Image canvas(art::kCanvasWidth, art::kCanvasHeight, art::kKey);
    art::DrawBackground(canvas);
    art::DrawFontStrip(canvas, art::kBackgroundHeight);

    if (!art::WriteBmp24(dir + "IDB_BITMAP1.bmp", canvas)) {
        std::fprintf(stderr, "quill-art: cannot write %sIDB_BITMAP1.bmp\n", dir.c_str());
        return 1;
    }
    if (!art::WriteBmpGrey8(dir + "FIREWORK.BMP", art::kSpotSize, art::kSpotSize, &art::kSpotLevels[0][0])) {
        std::fprintf(stderr, "quill-art: cannot write %sFIREWORK.BMP\n", dir.c_str());
        return 1;
    }
    return 0;
}
