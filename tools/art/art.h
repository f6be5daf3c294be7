// quill-art: generates the intro's pictures (the canvas with background and font strip, and the
// particle texture) from code and ASCII art, byte for byte the same on every run.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace art {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The canvas key colour: pixels of this colour are transparent when the program blits.
inline constexpr Rgb kKey{0, 255, 0};
// The three inks of the font.
inline constexpr Rgb kInkWhite{255, 255, 255};
inline constexpr Rgb kInkGrey{135, 143, 167};
inline constexpr Rgb kInkOutline{0, 0, 15};

// A picture with rows top first.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;

    Image(int w, int h, Rgb fill) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill) {}
    Rgb& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    const Rgb& at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Canvas geometry shared by the generators.
inline constexpr int kCanvasWidth = 640;
inline constexpr int kCanvasHeight = 865;
inline constexpr int kBackgroundHeight = 480;
inline constexpr int kGlyphWidth = 10;
inline constexpr int kGlyphHeight = 16;
inline constexpr int kGlyphCount = 48;

// Paints the night scene into rows 0..479 (never the key colour).
void DrawBackground(Image& canvas);

// Paints the 48 glyphs side by side with their top row at `top`.
void DrawFontStrip(Image& canvas, int top);

// The particle texture: 8x8 grey levels, top row first.
inline constexpr int kSpotSize = 8;
extern const std::uint8_t kSpotLevels[kSpotSize][kSpotSize];

// BMP writers; both return false when the file cannot be written.
bool WriteBmp24(const std::string& path, const Image& image);
bool WriteBmpGrey8(const std::string& path, int width, int height, const std::uint8_t* levelsTopFirst);

}  // namespace art
