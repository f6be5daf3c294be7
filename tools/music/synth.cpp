#include "synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace modgen {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Amiga PAL: a sample plays at kPaula / period samples a second.
constexpr double kPaula = 3546894.6;
constexpr double kRateC3 = kPaula / 214;  // tracker note C-3
constexpr double kRateA3 = kPaula / 127;  // tracker note A-3

using Wave = std::vector<double>;

// Deterministic white noise in [-1, 1) (xorshift32).
struct Noise {
    std::uint32_t state = 0x9E3779B9u;
    double next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<double>(state) / 2147483648.0 - 1.0;
    }
};

// A band-limited sawtooth at `phase` (in cycles) whose cycle is `period` samples: harmonics above
// `limit` of the sample rate are left out, each one weighted by `weight(k)`.
double saw(double phase, double period, const std::function<double(int)>& weight, double limit = 0.45) {
    double sum = 0.0;
    for (int k = 1; k / period < limit; ++k) sum += weight(k) * std::sin(2.0 * kPi * k * phase) / k;
    return sum;
}

// A gentle curve from 0 to 1 over `length` samples.
double rise(double t, double length) {
    if (t >= length) return 1.0;
    double s = std::sin(0.5 * kPi * t / length);
    return s * s;
}

// Soft pulse lead: two band-limited saws make a pulse whose width drifts once per loop, with a
// delayed, shallow vibrato. Cycle 32 samples; the loop holds 256 whole cycles.
Sample lead(Wave* w) {
    const int period = 32, attack = 2048, loop = 8192;
    const double vibratoCycles = 3, vibratoDepth = 0.004;
    w->resize(attack + loop);
    auto weight = [](int k) { return 1.0 / (1.0 + (k / 5.0) * (k / 5.0)); };
    for (int t = 0; t < attack + loop; ++t) {
        double depth = vibratoDepth * rise(t, attack);
        double phase = t / double(period) +
                       depth * loop / (2.0 * kPi * vibratoCycles * period) * std::sin(2.0 * kPi * vibratoCycles * t / loop);
        double width = 0.5 - 0.16 * (1.0 + std::cos(2.0 * kPi * t / loop)) / 2.0;
        double pulse = saw(phase, period, weight, 0.44) - saw(phase - width, period, weight, 0.44);
        double level = std::min(1.0, t / 100.0) * (0.8 + 0.2 * std::exp(-t / 900.0));
        if (t >= attack) level = 0.8 + 0.2 * std::exp(-attack / 900.0);
        (*w)[t] = pulse * level;
    }
    return Sample{{}, attack, loop};
}

// Round bass: a saw whose brightness falls after the pluck, over a strong fundamental.
// Cycle 128 samples; the loop holds 16 cycles.
Sample bass(Wave* w) {
    const int period = 128, attack = 4096, loop = 2048;
    w->resize(attack + loop);
    for (int t = 0; t < attack + loop; ++t) {
        double time = std::min(t, attack);
        double cutoff = 3.0 + 7.0 * std::exp(-time / 700.0);
        auto weight = [cutoff](int k) { return (k == 1 ? 1.6 : 1.0) / (1.0 + (k / cutoff) * (k / cutoff)); };
        double level = std::min(1.0, t / 40.0) * (0.65 + 0.35 * std::exp(-time / 1500.0));
        (*w)[t] = saw(t / double(period), period, weight) * level;
    }
    return Sample{{}, attack, loop};
}

// Pad chord: an open voicing (root, fifth, octave, tenth) of soft saws, each doubled a cycle
// sharp per loop so the chord breathes. Just intonation keeps every part whole inside the loop.
// Root cycle 64 samples.
Sample pad(Wave* w, bool minor) {
    const int attack = 4096;
    const int rootCycles = minor ? 130 : 128;
    const int loop = rootCycles * 64;
    // Cycles per loop of each part: 1, 3/2, 2 and 5/2 (major) or 12/5 (minor) of the root.
    const int parts[4] = {rootCycles, rootCycles * 3 / 2, rootCycles * 2, minor ? rootCycles * 12 / 5 : rootCycles * 5 / 2};
    const double gains[4] = {1.0, 0.75, 0.6, 0.65};
    const int detune[4] = {1, -1, 2, 1};
    auto weight = [](int k) { return 1.0 / (1.0 + (k / 3.0) * (k / 3.0)); };
    w->resize(attack + loop);
    for (int t = 0; t < attack + loop; ++t) {
        double sum = 0.0;
        for (int p = 0; p < 4; ++p) {
            double a = double(loop) / parts[p], b = double(loop) / (parts[p] + detune[p]);
            sum += gains[p] * (saw(t / a, a, weight, 0.4) + saw(t / b, b, weight, 0.4));
        }
        (*w)[t] = sum * rise(t, attack);
    }
    return Sample{{}, attack, static_cast<std::size_t>(loop)};
}

// Bell pluck for arpeggios: a few partials, the higher ones dying sooner, one slightly stretched for
// shimmer. Cycle 32 samples; rings out without a loop.
Sample bell(Wave* w) {
    const int length = 12000, period = 32;
    struct Partial { double ratio, gain, decay; };
    const Partial partials[] = {{1.0, 1.0, 3200}, {2.0, 0.45, 1500}, {3.0, 0.2, 900}, {4.02, 0.12, 500}, {6.03, 0.05, 300}};
    w->resize(length);
    for (int t = 0; t < length; ++t) {
        double sum = 0.0;
        for (const Partial& p : partials) sum += p.gain * std::exp(-t / p.decay) * std::sin(2.0 * kPi * p.ratio * t / period);
        double fade = t > length - 1500 ? (length - t) / 1500.0 : 1.0;
        (*w)[t] = sum * std::min(1.0, t / 8.0) * fade;
    }
    return Sample{};
}

// Kick: a sine that falls from about 155 Hz to 45 Hz, a soft click, gently saturated. For C-3.
Sample kick(Wave* w) {
    const double rate = kRateC3;
    const int length = static_cast<int>(0.4 * rate);
    Noise noise;
    w->resize(length);
    double phase = 0.0;
    for (int t = 0; t < length; ++t) {
        double s = t / rate;
        phase += (45.0 + 110.0 * std::exp(-s / 0.035)) / rate;
        double body = std::sin(2.0 * kPi * phase) * std::exp(-s / 0.2);
        double click = noise.next() * 0.3 * std::exp(-s / 0.003);
        double fade = t > length - 400 ? (length - t) / 400.0 : 1.0;
        (*w)[t] = std::tanh(1.6 * (body + click)) * fade;
    }
    return Sample{};
}

// One-pole high-pass, for noise that should hiss rather than rumble.
struct HighPass {
    double coefficient, last = 0.0, out = 0.0;
    double operator()(double x) {
        out = coefficient * (out + x - last);
        last = x;
        return out;
    }
};

// Snare: a short tone body and a longer burst of bright noise. For C-3.
Sample snare(Wave* w) {
    const double rate = kRateC3;
    const int length = static_cast<int>(0.3 * rate);
    Noise noise;
    HighPass hp{0.6};
    w->resize(length);
    double phase = 0.0;
    for (int t = 0; t < length; ++t) {
        double s = t / rate;
        phase += (160.0 + 40.0 * std::exp(-s / 0.02)) / rate;
        double body = std::sin(2.0 * kPi * phase) * std::exp(-s / 0.05);
        double hiss = hp(noise.next()) * std::exp(-s / 0.09);
        double fade = t > length - 300 ? (length - t) / 300.0 : 1.0;
        (*w)[t] = (0.7 * body + 1.0 * hiss) * std::min(1.0, t / 4.0) * fade;
    }
    return Sample{};
}

// Closed hat: thin noise, very short. For A-3.
Sample hat(Wave* w) {
    const double rate = kRateA3;
    const int length = static_cast<int>(0.08 * rate);
    Noise noise;
    noise.state = 0x12345678u;
    HighPass a{0.45}, b{0.45};
    w->resize(length);
    for (int t = 0; t < length; ++t) {
        double s = t / rate;
        double fade = t > length - 200 ? (length - t) / 200.0 : 1.0;
        (*w)[t] = b(a(noise.next())) * std::exp(-s / 0.018) * fade;
    }
    return Sample{};
}

// Crash: a soft wash of bright noise that takes `seconds` to die, made for playing at `rate`.
void wash(Wave* w, double rate, double seconds) {
    const int length = static_cast<int>(seconds * rate);
    Noise noise;
    noise.state = 0x0BADCAFEu;
    HighPass a{0.7}, b{0.8};
    w->resize(length);
    for (int t = 0; t < length; ++t) {
        double s = t / rate;
        double fade = t > length - 3000 ? (length - t) / 3000.0 : 1.0;
        (*w)[t] = b(a(noise.next())) * std::exp(-s / (0.3 * seconds)) * std::min(1.0, t / 30.0) * fade;
    }
}

// Crash cymbal for A-3, a second and a half long.
Sample crash(Wave* w) {
    wash(w, kRateA3, 1.5);
    return Sample{};
}

// Kick and crash at once, for downbeats that start a section on the one drum channel. For C-3.
Sample boom(Wave* w) {
    Wave hit, cymbal;
    kick(&hit);
    wash(&cymbal, kRateC3, 1.0);
    w->assign(std::max(hit.size(), cymbal.size()), 0.0);
    for (std::size_t t = 0; t < w->size(); ++t)
        (*w)[t] = (t < hit.size() ? hit[t] : 0.0) + 0.45 * cymbal[t];
    return Sample{};
}

// Scales the wave to the full signed 8-bit range, with two silent bytes in front (ProTracker plays
// the first word again after a sample without a loop ends), and an even length throughout.
void quantise(const Wave& wave, Sample* sample) {
    double peak = 1e-9;
    for (double v : wave) peak = std::max(peak, std::fabs(v));
    sample->data.assign(2, 0);
    for (double v : wave) sample->data.push_back(static_cast<std::int8_t>(std::lround(v / peak * 127.0)));
    if (sample->data.size() % 2) sample->data.push_back(0);
    if (sample->loopLength) sample->loopStart += 2;
}

}  // namespace

bool synthesize(const std::string& voice, Sample* sample) {
    static const std::map<std::string, std::function<Sample(Wave*)>> voices = {
        {"lead", lead},
        {"bass", bass},
        {"padmajor", [](Wave* w) { return pad(w, false); }},
        {"padminor", [](Wave* w) { return pad(w, true); }},
        {"bell", bell},
        {"kick", kick},
        {"snare", snare},
        {"hat", hat},
        {"crash", crash},
        {"boom", boom},
    };
    auto found = voices.find(voice);
    if (found == voices.end()) return false;
    Wave wave;
    *sample = found->second(&wave);
    quantise(wave, sample);
    return true;
}

}  // namespace modgen
