// What a score describes: instruments, 64-row patterns of four channels, and the order they play in.
// Both the score reader and the module writer work on this.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace modgen {

constexpr int kChannels = 4;
constexpr int kRows = 64;
constexpr int kNotes = 36;  // C-1 .. B-3, the three octaves a ProTracker module holds

// One row of one channel. note: 0 (C-1) .. 35 (B-3), or -1 for none; instrument 0 for none;
// effect and param as stored in the file (effect 0 with param 0 is no effect).
struct Cell {
    int note = -1;
    int instrument = 0;
    int effect = 0;
    int param = 0;
};

using Pattern = std::array<std::array<Cell, kChannels>, kRows>;  // [row][channel]

struct Instrument {
    int number = 0;      // 1 .. 31
    std::string voice;   // the synthesiser's recipe
    int volume = 64;     // default volume 0 .. 64
    std::string name;    // up to 22 characters
};

struct Song {
    std::string title;
    int speed = 6;    // ticks per row
    int tempo = 125;  // beats per minute of four rows
    std::array<int, kChannels> pan = {-1, -1, -1, -1};  // 0 (left) .. 255 (right), -1: the player's own
    std::vector<Instrument> instruments;
    std::vector<Pattern> patterns;  // by number
    std::vector<int> order;
};

// A synthesised sample: signed 8-bit data, an even length, and a loop (loopLength 0: no loop).
struct Sample {
    std::vector<std::int8_t> data;
    std::size_t loopStart = 0;
    std::size_t loopLength = 0;
};

}  // namespace modgen
