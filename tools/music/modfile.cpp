/*
 * Builds the module in memory by appending its fields in file order. Start-up effects first go
 * into a copy of the patterns through setOnFirstRow, so the caller's song stays unchanged. Then
 * writeModule appends the title, 31 sample headers, order table, tag, pattern cells and sample
 * data, using text and word for fixed-size fields. Nothing is patched afterwards, so the order of
 * the appends is the file layout.
 */
#include "modfile.h"

namespace modgen {
namespace {

// Amiga periods of the notes C-1 .. B-3 at finetune 0, as every ProTracker player expects them.
constexpr int kPeriods[kNotes] = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,
};

void text(std::vector<std::uint8_t>* out, const std::string& s, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) out->push_back(i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0);
}

// High byte first, as the format stores words: 300 becomes 1, 44. Higher bits are dropped, so a
// value must not exceed 65535.
void word(std::vector<std::uint8_t>* out, std::size_t value) {
    out->push_back(static_cast<std::uint8_t>(value >> 8));
    out->push_back(static_cast<std::uint8_t>(value));
}

// Puts an effect on the first row of the first pattern played, preferably in `channel`, else in
// the first channel with no effect.
bool setOnFirstRow(Pattern* pattern, int channel, int effect, int param, std::string* error) {
    auto& row = (*pattern)[0];
    // Effect 0 with a non-zero param is an arpeggio, so both must be zero for a free slot.
    auto free = [](const Cell& cell) { return cell.effect == 0 && cell.param == 0; };
    Cell* slot = free(row[channel]) ? &row[channel] : nullptr;
    for (int c = 0; c < kChannels && !slot; ++c)
        if (free(row[c])) slot = &row[c];
    if (!slot) {
        *error = "no free effect slot on the first row for the speed, tempo and panning";
        return false;
    }
    slot->effect = effect;
    slot->param = param;
    return true;
}

}  // namespace

bool writeModule(const Song& song, const std::vector<Sample>& samples, std::vector<std::uint8_t>* out,
                 std::string* error) {
    if (song.patterns.size() > 64) {
        *error = "more than 64 patterns";
        return false;
    }
    // Speed, tempo and panning are set where the song starts, so they hold again each time it
    // repeats. ProTracker's own defaults (speed 6, tempo 125) need no effect.
    std::vector<Pattern> patterns = song.patterns;
    // Needs a non-empty order whose first entry is an existing pattern; readScore checks both.
    Pattern* first = &patterns[song.order[0]];
    for (int c = 0; c < kChannels; ++c)
        if (song.pan[c] >= 0 && !setOnFirstRow(first, c, 0x8, song.pan[c], error)) return false;
    // Speed and tempo share effect F: a param below 32 sets the speed, from 32 up the tempo, which
    // matches the ranges readScore accepts.
    if (song.speed != 6 && !setOnFirstRow(first, 0, 0xF, song.speed, error)) return false;
    if (song.tempo != 125 && !setOnFirstRow(first, 0, 0xF, song.tempo, error)) return false;

    out->clear();
    text(out, song.title, 20);
    for (int number = 1; number <= 31; ++number) {
        const Instrument* in = nullptr;
        const Sample* sample = nullptr;
        for (std::size_t i = 0; i < song.instruments.size(); ++i) {
            if (song.instruments[i].number == number) {
                in = &song.instruments[i];
                sample = &samples[i];
            }
        }
        if (!in) {
            // An unused number still takes a full 30-byte header, and a loop length of one word
            // means no loop.
            text(out, "", 22);
            word(out, 0);
            out->push_back(0);
            out->push_back(0);
            word(out, 0);
            word(out, 1);
            continue;
        }
        if (sample->data.size() > 2 * 65535) {
            *error = "the sample of \"" + in->name + "\" is longer than 128 KiB";
            return false;
        }
        text(out, in->name, 22);
        word(out, sample->data.size() / 2);
        out->push_back(0);  // finetune
        out->push_back(static_cast<std::uint8_t>(in->volume));
        // Loop points count 2-byte words: a loop at byte 2050, 8192 bytes long, is stored as 1025
        // and 4096.
        word(out, sample->loopLength ? sample->loopStart / 2 : 0);
        word(out, sample->loopLength ? sample->loopLength / 2 : 1);
    }
    out->push_back(static_cast<std::uint8_t>(song.order.size()));
    out->push_back(127);  // restart byte as ProTracker writes it; the song repeats from its start
    for (int i = 0; i < 128; ++i) out->push_back(i < static_cast<int>(song.order.size()) ? song.order[i] : 0);
    text(out, "M.K.", 4);
    for (const Pattern& pattern : patterns) {
        for (const auto& row : pattern) {
            for (const Cell& cell : row) {
                int period = cell.note >= 0 ? kPeriods[cell.note] : 0;
                // The instrument number is split over bytes 0 and 2. Instrument 0x11 on C-1
                // (period 856, 0x358) with effect C20 gives 13 58 1C 20 in hex.
                out->push_back(static_cast<std::uint8_t>((cell.instrument & 0xF0) | (period >> 8)));
                out->push_back(static_cast<std::uint8_t>(period & 0xFF));
                out->push_back(static_cast<std::uint8_t>(((cell.instrument & 0x0F) << 4) | cell.effect));
                out->push_back(static_cast<std::uint8_t>(cell.param));
            }
        }
    }
    // The headers hold no offsets, so the data must follow in the same number order.
    for (int number = 1; number <= 31; ++number)
        for (std::size_t i = 0; i < song.instruments.size(); ++i)
            if (song.instruments[i].number == number)
                for (std::int8_t v : samples[i].data) out->push_back(static_cast<std::uint8_t>(v));
    return true;
}

}  // namespace modgen
