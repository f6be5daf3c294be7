// The window icon, group icon 101: a firework burst in a night sky, drawn as ASCII art with one
// character per pixel and turned into 0xAARRGGBB pixels at compile time, so a stray character or a
// row of the wrong length stops the build.
#include <array>
#include <cstdint>
#include <string_view>

#include "kitres.h"

namespace {

struct PaletteEntry {
    char key;
    std::uint32_t argb;
};

constexpr PaletteEntry kPalette[] = {
    {'.', 0x00000000},  // transparent
    {'n', 0xFF080C26},  // night sky
    {'m', 0xFF121842},  // sky low over the water
    {'s', 0xFF96A0D2},  // distant star
    {'W', 0xFFFFFFFF},  // white-hot core
    {'y', 0xFFFFE678},  // yellow sparks
    {'o', 0xFFFF9630},  // orange trails
    {'r', 0xFFE8402A},  // red embers
    {'p', 0xFFFF64BE},  // pink tips
    {'c', 0xFF6ED8FF},  // cyan tips
};

constexpr std::uint32_t Colour(char key) {
    for (const PaletteEntry& entry : kPalette)
        if (entry.key == key) return entry.argb;
    throw "icon art uses a character that is not in the palette";
}

template <std::size_t N>
constexpr std::array<std::uint32_t, N * N> Pixels(const std::array<std::string_view, N>& art) {
    std::array<std::uint32_t, N * N> pixels{};
    for (std::size_t y = 0; y < N; ++y) {
        if (art[y].size() != N) throw "icon art rows must be as long as the icon is high";
        for (std::size_t x = 0; x < N; ++x) pixels[y * N + x] = Colour(art[y][x]);
    }
    return pixels;
}

constexpr std::array<std::string_view, 32> kArt32 = {
    "...nnnnnnnnnnnnnnnnnnnnnnnnnn...",
    ".nnnnnnnnnnnnnnnpnnnnnnnnnnnnnn.",
    ".nnnnnnnnnnnnnnnpnnnnnnnnnnnnnn.",
    "nnnnnnnnnnnnnnnnpnnnnnnnnnnsnnnn",
    "nnnsnnnnnnnnnnnnonnnnnnnnnnnnnnn",
    "nnnnnnccnnnnnnnnonnnnnnnccnnnnnn",
    "nnnnnnnccnnnnnnnonnnnnnccnnnnnnn",
    "nnnnnnnnonnnrrnnonrrnnnonnnnnnnn",
    "nnnnnnnnnonnnonnynonnnonnnnnnnnn",
    "nnnnnnnnnnoononnynonoonnnsnnnnnn",
    "nnnnnnnnnnnyynonyonyynnnnnnnnnnn",
    "nnnnnnnnrrnnyyynyyyynnrrnnnnnnnn",
    "nnnnnnnnnooonyWWWWynooonnnnnnnnn",
    "nnnnnnnnnnnnyyWWWWyynnnnnnnnnnnn",
    "nnppppooooyyyyWWWWWyyyyoooopppnn",
    "nnnnnnnsnnnnnyWWWWynnnnnnnnnnnnn",
    "mmmmmmmmmmmoyyWWWWyyommmmmmmmmmm",
    "mmmmmmmmrromyyyWyyyymorrmmmmmmmm",
    "mmmmmmmmmmmyymomyomyymmmmmmmmmmm",
    "mmmmmmmmmmmommomyommommmmmmmmmmm",
    "mmmmmmmmmmommommymommommmmmmmmmm",
    "mmmmmmmmmommmrmmomrmmmommmmmmmmm",
    "mmmmmmmmcmmmrmmmommrmmmcmmmmmmmm",
    "mmmmmmmcmmmmmmmmommmmmmmcmmmmmmm",
    "mmmmsmcmmmmmmmmmommmmmmmmcmmmmmm",
    "mmmmmmmmmmmmmmmmpmmmmmmmmmmmmmmm",
    "mmmmmmmmmmmmmmmmpmmmmmmmmmmmsmmm",
    "mmmmmmmmmmmmmmmmpmmmmmmmmmmmmmmm",
    "mmmmmmmmmmmmmmmmpmmmmmmmmmmmmmmm",
    ".mmmmmmmmmmmmmmmmmmmmmmmmmmmmmm.",
    ".mmmmmmmmmmmmmmmmmmmmmmmmmmmmmm.",
    "...mmmmmmmmmmmmmmmmmmmmmmmmmm...",
};

constexpr std::array<std::string_view, 16> kArt16 = {
    ".nnnnnnnpnnnnnn.",
    "nnnnnnnnpnnnnnnn",
    "nnscnnnnonnncnnn",
    "nnnccnrnornccnnn",
    "nnnnoornyroonnnn",
    "nnnnryyooyyrnnnn",
    "nnnnroyWWyornnnn",
    "nppooyyWWyyooppn",
    "mmmmroyWyyormmmm",
    "mmmmmoyoyyommmmm",
    "mmmmoormoroommmm",
    "mmmccmrmormccmmm",
    "mmmmmmmmpmmmmmmm",
    "mmmmmmmmpmmmmsmm",
    "mmmmmmmmmmmmmmmm",
    ".mmmmmmmmmmmmmm.",
};

constexpr auto kPixels32 = Pixels(kArt32);
constexpr auto kPixels16 = Pixels(kArt16);

constexpr KitIconImage kImages[] = {
    {32, kPixels32.data()},
    {16, kPixels16.data()},
};

}  // namespace

extern const KitIconData quillbrookIcon = {2, kImages};
