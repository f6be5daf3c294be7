// The benchmarks' registration and the names the table reads back.
#pragma once

namespace bench {

constexpr int kFigures = 5;
extern const char* const kFigureNames[kFigures];  // "floor", "background", "text", "fireworks", "frame"

// Registers SETUP/FIGURE/WHO for every set-up: WHO is "memcpy" for the floor, "ours" or "peer".
void registerFigures();

}  // namespace bench
