// The background: a night over a harbour town. A deep sky fading to a warm city glow at the
// horizon, a band of faint galaxy light, stars, a moon with a soft halo, two ranges of hills, a
// skyline with lit windows, and the whole scene mirrored in rippling water. Everything comes from
// arithmetic and a seeded generator of our own, so the picture is the same on every run.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "art.h"

namespace art {
namespace {

constexpr int kWidth = kCanvasWidth;
constexpr int kHeight = kBackgroundHeight;
constexpr int kWaterline = 400;  // first row of water; the land scene is rows 0..399

constexpr float kMoonX = 506.0f;
constexpr float kMoonY = 92.0f;
constexpr float kMoonRadius = 23.0f;

// The galaxy band follows the line 0.6 x - 0.8 y = kBandOffset, from the upper left downwards.
constexpr float kBandOffset = 36.0f;

struct Colour {
    float r = 0, g = 0, b = 0;
};
Colour operator+(Colour a, Colour b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Colour operator*(Colour a, float k) { return {a.r * k, a.g * k, a.b * k}; }
Colour Mix(Colour a, Colour b, float t) { return a * (1.0f - t) + b * t; }

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
float SmoothStep(float e0, float e1, float v) {
    const float t = Clamp01((v - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

// xorshift32: small, fast and the same everywhere.
class Generator {
public:
    explicit Generator(std::uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
    std::uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    float Unit() { return static_cast<float>(Next() >> 8) * (1.0f / 16777216.0f); }  // [0, 1)
    float Range(float lo, float hi) { return lo + (hi - lo) * Unit(); }

private:
    std::uint32_t state_;
};

// Integer hash to [0, 1) for lattice noise.
float Hash(int x, int y, std::uint32_t seed) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 0x8DA6B343u ^ static_cast<std::uint32_t>(y) * 0xD8163841u ^
                      seed * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return static_cast<float>(h >> 8) * (1.0f / 16777216.0f);
}

float ValueNoise(float x, float y, std::uint32_t seed) {
    const float fx = std::floor(x), fy = std::floor(y);
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    const float tx = SmoothStep(0.0f, 1.0f, x - fx), ty = SmoothStep(0.0f, 1.0f, y - fy);
    const float top = Hash(ix, iy, seed) + (Hash(ix + 1, iy, seed) - Hash(ix, iy, seed)) * tx;
    const float bottom = Hash(ix, iy + 1, seed) + (Hash(ix + 1, iy + 1, seed) - Hash(ix, iy + 1, seed)) * tx;
    return top + (bottom - top) * ty;
}

// Fractal sum of value noise, roughly in [0, 1).
float Fbm(float x, float y, int octaves, std::uint32_t seed) {
    float sum = 0, amplitude = 0.5f, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += ValueNoise(x, y, seed + static_cast<std::uint32_t>(i) * 101u) * amplitude;
        norm += amplitude;
        x *= 2.03f;
        y *= 2.03f;
        amplitude *= 0.5f;
    }
    return sum / norm;
}

class Scene {
public:
    Scene() : pixels_(static_cast<std::size_t>(kWidth) * kHeight) {}
    Colour& At(int x, int y) { return pixels_[static_cast<std::size_t>(y) * kWidth + x]; }
    Colour Sample(int x, int y) const {
        return pixels_[static_cast<std::size_t>(std::clamp(y, 0, kHeight - 1)) * kWidth + std::clamp(x, 0, kWidth - 1)];
    }
    void Add(int x, int y, Colour c) {
        if (x >= 0 && x < kWidth && y >= 0 && y < kWaterline) At(x, y) = At(x, y) + c;
    }
    void Cover(int x, int y, Colour c, float coverage) {
        if (x >= 0 && x < kWidth && y >= 0 && y < kWaterline) At(x, y) = Mix(At(x, y), c, Clamp01(coverage));
    }

private:
    std::vector<Colour> pixels_;
};

// Colour stops of the sky from the zenith (0) to the horizon (1), in 0..255 units.
Colour SkyGradient(float t) {
    struct Stop {
        float at;
        Colour colour;
    };
    static constexpr Stop kStops[] = {
        {0.00f, {3, 5, 20}},   {0.35f, {8, 14, 42}},  {0.62f, {18, 26, 70}},
        {0.82f, {40, 38, 92}}, {0.93f, {78, 54, 104}}, {1.00f, {118, 74, 96}},
    };
    for (std::size_t i = 1; i < std::size(kStops); ++i) {
        if (t <= kStops[i].at) {
            const float u = (t - kStops[i - 1].at) / (kStops[i].at - kStops[i - 1].at);
            return Mix(kStops[i - 1].colour, kStops[i].colour, SmoothStep(0.0f, 1.0f, u));
        }
    }
    return kStops[std::size(kStops) - 1].colour;
}

void PaintSky(Scene& scene) {
    for (int y = 0; y < kWaterline; ++y) {
        const float t = static_cast<float>(y) / kWaterline;
        for (int x = 0; x < kWidth; ++x) {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            Colour c = SkyGradient(t);
            // The town lights the haze above it, strongest over its centre.
            const float cityGlow = std::exp(-std::pow((fx - 330.0f) / 190.0f, 2.0f)) * SmoothStep(0.55f, 1.0f, t);
            c = c + Colour{34, 16, 8} * cityGlow;
            // A faint galaxy band running down from the upper left.
            const float along = (fx * 0.80f + fy * 0.60f);
            const float across = (fx * 0.60f - fy * 0.80f) - kBandOffset;
            const float band = std::exp(-std::pow(across / 70.0f, 2.0f)) * SmoothStep(40.0f, 260.0f, along) *
                               (1.0f - SmoothStep(0.45f, 0.85f, t));
            const float dust = Fbm(fx / 46.0f, fy / 46.0f, 5, 11u);
            c = c + Colour{24, 26, 44} * (band * (0.35f + 0.65f * SmoothStep(0.35f, 0.75f, dust)));
            // Thin high clouds catching moonlight.
            const float cloud = SmoothStep(0.52f, 0.78f, Fbm(fx / 120.0f, fy / 22.0f, 5, 23u));
            const float moonLight = std::exp(-std::hypot(fx - kMoonX, fy - kMoonY) / 160.0f);
            const float cloudLayer = SmoothStep(0.05f, 0.25f, t) * (1.0f - SmoothStep(0.6f, 0.8f, t));
            const Colour litCloud = c * 0.75f + Colour{22, 24, 42} * (0.4f + 1.6f * moonLight);
            c = Mix(c, litCloud, cloud * 0.55f * cloudLayer);
            scene.At(x, y) = c;
        }
    }
}

void PaintStars(Scene& scene) {
    Generator gen(0x51A7C0DEu);
    for (int i = 0; i < 520; ++i) {
        const float x = gen.Range(0.0f, kWidth - 1.0f);
        const float y = kWaterline * 0.8f * std::pow(gen.Unit(), 1.35f);
        const float size = std::pow(gen.Unit(), 4.0f);
        const float warmth = gen.Unit();
        if (std::hypot(x - kMoonX, y - kMoonY) < kMoonRadius * 2.2f) continue;
        // Stars fade into the haze near the horizon.
        const float visible = 1.0f - SmoothStep(0.45f, 0.8f, y / kWaterline);
        Colour tint = warmth < 0.25f ? Colour{1.0f, 0.85f, 0.7f} : warmth < 0.6f ? Colour{0.8f, 0.88f, 1.0f}
                                                                                   : Colour{0.95f, 0.95f, 1.0f};
        const float brightness = (50.0f + 205.0f * size) * visible;
        const float sigma = 0.45f + 0.5f * size;
        const int cx = static_cast<int>(x), cy = static_cast<int>(y);
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= 2; ++dx) {
                const float d2 = std::pow(cx + dx + 0.5f - x, 2.0f) + std::pow(cy + dy + 0.5f - y, 2.0f);
                scene.Add(cx + dx, cy + dy, tint * (brightness * std::exp(-d2 / (2.0f * sigma * sigma))));
            }
        }
        // The brightest few twinkle with a small cross.
        if (size > 0.6f) {
            for (int k = 2; k <= 3; ++k) {
                const float arm = brightness * 0.22f / static_cast<float>(k - 1);
                scene.Add(cx + k, cy, tint * arm);
                scene.Add(cx - k, cy, tint * arm);
                scene.Add(cx, cy + k, tint * arm);
                scene.Add(cx, cy - k, tint * arm);
            }
        }
    }
    // Many faint pin-point stars crowd the galaxy band.
    for (int i = 0; i < 420; ++i) {
        const float along = gen.Range(0.0f, 520.0f);
        const float across = (gen.Unit() + gen.Unit() + gen.Unit() - 1.5f) * 60.0f;
        const float x = 0.8f * along + 0.6f * across + 0.6f * kBandOffset;
        const float y = 0.6f * along - 0.8f * across - 0.8f * kBandOffset;
        const float fade = 1.0f - SmoothStep(0.4f, 0.75f, y / kWaterline);
        if (y < 0.0f || std::hypot(x - kMoonX, y - kMoonY) < kMoonRadius * 2.2f) continue;
        const float brightness = gen.Range(12.0f, 45.0f) * fade;
        scene.Add(static_cast<int>(x), static_cast<int>(y), Colour{0.85f, 0.88f, 1.0f} * brightness);
    }
}

void PaintMoon(Scene& scene) {
    for (int y = 0; y < kWaterline; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const float fx = x + 0.5f, fy = y + 0.5f;
            const float d = std::hypot(fx - kMoonX, fy - kMoonY);
            // Halo: a tight bright ring of light and a wide faint one.
            const float halo = 70.0f * std::exp(-(d - kMoonRadius) / 14.0f) * (d > kMoonRadius ? 1.0f : 0.0f) +
                               26.0f * std::exp(-d / 90.0f);
            scene.Add(x, y, Colour{0.62f, 0.68f, 0.95f} * halo);
            const float coverage = Clamp01(kMoonRadius - d + 0.5f);
            if (coverage <= 0.0f) continue;
            // Maria: darker grey-blue patches; limb darkening towards the rim.
            const float maria = SmoothStep(0.48f, 0.66f, Fbm(fx / 11.0f, fy / 11.0f, 4, 77u));
            const float limb = std::sqrt(Clamp01(1.0f - (d * d) / (kMoonRadius * kMoonRadius)));
            Colour surface = Mix(Colour{246, 240, 218}, Colour{196, 196, 198}, maria * 0.6f);
            surface = surface * (0.78f + 0.22f * limb);
            scene.Cover(x, y, surface, coverage);
        }
    }
}

// Ridge height (row of the crest) of a hill range at column x.
// The ranges rise towards the edges of the picture, leaving a valley for the town.
float Ridge(float x, float base, float amplitude, float scale, std::uint32_t seed) {
    const float valley = 0.55f + 0.45f * std::pow(std::abs(x - 330.0f) / 330.0f, 1.5f);
    return base - amplitude * valley * (0.35f + 1.3f * Fbm(x / scale, 0.5f, 5, seed));
}

void PaintHills(Scene& scene) {
    struct Range {
        float base, amplitude, scale;
        std::uint32_t seed;
        Colour top, bottom;
    };
    const Range ranges[] = {
        {384.0f, 62.0f, 150.0f, 301u, {44, 36, 80}, {60, 44, 86}},   // far, hazy
        {399.0f, 34.0f, 70.0f, 419u, {16, 15, 38}, {26, 21, 48}},    // near, darker
    };
    for (const Range& r : ranges) {
        for (int x = 0; x < kWidth; ++x) {
            const float crest = Ridge(static_cast<float>(x), r.base, r.amplitude, r.scale, r.seed);
            for (int y = std::max(0, static_cast<int>(crest) - 1); y < kWaterline; ++y) {
                const float coverage = Clamp01(y + 1.0f - crest);
                const float depth = SmoothStep(crest, kWaterline, static_cast<float>(y));
                scene.Cover(x, y, Mix(r.top, r.bottom, depth), coverage);
            }
        }
    }
}

struct Row {
    int left, right;      // columns the row of buildings spans
    float centre;         // column where the buildings are tallest
    float low, high;      // height range in pixels
    Colour wall;          // facade colour; each building varies it a little
    float litShare;       // share of windows that are lit
    std::uint32_t seed;
};

// One row of buildings: facades lit faintly from the moon side, stepped roofs, windows on a
// 4x5 grid, and masts with red warning lights on the tallest.
void PaintBuildings(Scene& scene, const Row& row) {
    Generator gen(row.seed);
    int x = row.left;
    while (x < row.right) {
        const int width = 12 + static_cast<int>(gen.Next() % 20);
        const int right = std::min(x + width, row.right);
        const float nearCentre = 1.0f - std::min(1.0f, std::abs((x + width * 0.5f) - row.centre) / 220.0f);
        const int height = static_cast<int>(row.low + (row.high - row.low) * nearCentre * gen.Range(0.5f, 1.0f));
        const int top = kWaterline - height;
        const Colour wall = row.wall * gen.Range(0.8f, 1.2f);
        // Tall buildings step back once near the top.
        const int setback = height > 34 && gen.Unit() < 0.5f ? std::min(3, width / 5) : 0;
        const int tierTop = top + (setback ? 6 : 0);
        for (int y = top; y < kWaterline; ++y) {
            const int inset = y < tierTop ? setback : 0;
            for (int bx = x + inset; bx < right - inset; ++bx) {
                Colour c = wall * (1.0f + 0.6f * (static_cast<float>(y - top) / height));
                if (bx == right - inset - 1) c = c + Colour{10, 11, 22};  // moonlit edge
                scene.Cover(bx, y, c, 1.0f);
            }
        }
        for (int wy = tierTop + 3; wy + 2 < kWaterline - 3; wy += 5) {
            for (int wx = x + 2; wx + 2 <= right - 2; wx += 4) {
                const float roll = gen.Unit();
                if (roll > row.litShare) continue;
                const float level = gen.Range(0.4f, 1.0f);
                const Colour light = roll < row.litShare * 0.15f ? Colour{150, 190, 230} : Colour{255, 194, 108};
                for (int py = 0; py < 2; ++py)
                    for (int px = 0; px < 2; ++px) scene.Cover(wx + px, wy + py, light * level, 1.0f);
            }
        }
        if (height > 44 && gen.Unit() < 0.7f) {
            const int mx = x + width / 2;
            const int mastTop = top - 6 - static_cast<int>(gen.Next() % 8);
            for (int y = mastTop; y < top; ++y) scene.Cover(mx, y, wall * 1.4f, 1.0f);
            for (int dy = -3; dy <= 3; ++dy)
                for (int dx = -3; dx <= 3; ++dx)
                    scene.Add(mx + dx, mastTop + dy,
                              Colour{255, 40, 30} * (0.9f * std::exp(-(dx * dx + dy * dy) / 2.2f)));
        }
        x = right + static_cast<int>(gen.Next() % 4);
    }
}

void PaintSkyline(Scene& scene) {
    PaintBuildings(scene, {176, 500, 345.0f, 26.0f, 78.0f, {20, 19, 44}, 0.22f, 0xB4C3D2E1u});  // back, hazy
    PaintBuildings(scene, {140, 540, 320.0f, 10.0f, 52.0f, {8, 8, 20}, 0.34f, 0xC17E5EEDu});    // front
    // A quay wall along the water in front of the town.
    for (int x = 130; x < 550; ++x) {
        const float fade = SmoothStep(130.0f, 150.0f, x) * (1.0f - SmoothStep(530.0f, 550.0f, x));
        for (int y = kWaterline - 3; y < kWaterline; ++y) scene.Cover(x, y, Colour{6, 6, 14}, fade);
        scene.Cover(x, kWaterline - 4, Colour{40, 36, 60}, fade * 0.8f);
    }
}

// The water mirrors the land scene with wavy distortion, darkened and tinted, and the moon lays
// a glittering path on it. It reads only rows above the waterline.
void PaintWater(Scene& scene) {
    for (int y = kWaterline; y < kHeight; ++y) {
        const float depth = static_cast<float>(y - kWaterline + 1);
        for (int x = 0; x < kWidth; ++x) {
            const float fx = static_cast<float>(x);
            const float wave = std::sin(depth * 1.3f + std::sin(fx * 0.045f) * 2.0f) * (0.6f + depth * 0.05f) +
                               (Fbm(fx / 9.0f, depth / 1.6f, 3, 91u) - 0.5f) * (2.0f + depth * 0.12f);
            const int sx = static_cast<int>(std::lround(fx + wave));
            const int sy = kWaterline - static_cast<int>(depth * 1.05f);
            const Colour mirrored = scene.Sample(sx, sy);
            Colour c = mirrored * (0.62f - 0.12f * (depth / (kHeight - kWaterline))) + Colour{3, 6, 16};
            const float spread = 6.0f + depth * 0.35f;
            const float path = std::exp(-std::pow((fx - kMoonX) / spread, 2.0f));
            const float glint = SmoothStep(0.55f, 0.8f, Fbm(fx / 3.5f, depth / 0.9f, 3, 57u));
            c = c + Colour{200, 200, 215} * (path * glint * 0.8f);
            // Long low swells catch the glow of the sky.
            const float swell = SmoothStep(0.58f, 0.85f, Fbm(fx / 38.0f, depth / 1.3f, 3, 63u));
            c = c + Colour{14, 12, 30} * swell;
            scene.At(x, y) = c;
        }
    }
}

std::uint8_t ToByte(float v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f)));
}

}  // namespace

void DrawBackground(Image& canvas) {
    Scene scene;
    PaintSky(scene);
    PaintStars(scene);
    PaintMoon(scene);
    PaintHills(scene);
    PaintSkyline(scene);
    PaintWater(scene);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const Colour c = scene.At(x, y);
            Rgb p{ToByte(c.r), ToByte(c.g), ToByte(c.b)};
            // The key colour would punch a hole in the backdrop; never emit it.
            if (p == kKey) p.g = 254;
            canvas.at(x, y) = p;
        }
    }
}

}  // namespace art
