// The text page: "Pelmora.dat" read into 704 cells, each cell's character mapped to a glyph of the
// font that the picture carries, and the glyphs stamped once into the canvas's four text blocks.
#include "scene/scene.h"
#include "resource.h"
#include "state.h"
#include "surfaces/surfaces.h"

unsigned char TextPage[TextCells];
INT GlyphIndices[TextCells];

void CheckTextFile() {
    std::FILE* file = fopen(TextFileName, "r");
    if (file) {
        std::fclose(file);
        return;
    }
    MessageBoxA(nullptr, "The file Pelmora.dat not found !\nSo you can't have Text !", WindowTitle,
                MB_OK | MB_ICONERROR);
}

int ReadTextPage(const char* fileName) {
    // "r+t" asks for writing too, so a read-only file does not open and reads as no text; kept so.
    std::FILE* file = fopen(fileName, "r+t");
    if (!file) return 0;
    int cell = 0;
    unsigned char byte;
    while (cell < TextCells && std::fread(&byte, 1, 1, file) == 1) {
        TextPage[cell] = byte;
        if (byte != '\n') ++cell;  // a newline takes no cell
    }
    std::fclose(file);
    return 1;
}

INT GlyphForByte(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c == '0') return 14;  // the font has no zero: capital O stands in
    if (c >= '1' && c <= '9') return 26 + (c - '1');
    switch (c) {
    case '(': return 35;
    case ')': return 36;
    case '-': return 37;
    case '.': return 38;
    case ',': return 39;
    case ':': return 40;
    case '?': return 41;
    case '!': return 42;
    case '\'': return 43;
    case '"': return 44;
    case '+': return 45;
    case '/': return 46;
    default: return BlankGlyph;
    }
}

void MapGlyphs() {
    for (int i = 0; i < TextCells; ++i) GlyphIndices[i] = GlyphForByte(TextPage[i]);
}

POINT CellPosition(int cell) {
    int block = cell / 176, k = cell % 176;
    int column = k % 22, row = k / 22;
    return {300 * (block % 2) + 11 * column, 500 + 160 * (block / 2) + 20 * row};
}

RECT GlyphRect(INT glyph) {
    return {(glyph % 48) * 10, (glyph / 48 + 30) * 16, (glyph % 48 + 1) * 10, (glyph / 48 + 31) * 16};
}

void StampTextPage(IDirectDrawSurface4* surface) {
    for (int i = 0; i < TextCells; ++i) {
        POINT at = CellPosition(i);
        RECT glyph = GlyphRect(GlyphIndices[i]);
        surface->BltFast(static_cast<DWORD>(at.x), static_cast<DWORD>(at.y), surface, &glyph,
                         DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT);
    }
}

bool BuildCanvas() {
    ReadTextPage(TextFileName);
    MapGlyphs();
    CanvasSurface = LoadBitmapSurface(frameworkObject->directDraw, PictureName, 0, 0);
    if (!CanvasSurface) return false;
    SetSurfaceColourKey(CanvasSurface, RGB(0, 255, 0));
    StampTextPage(CanvasSurface);
    return true;
}
