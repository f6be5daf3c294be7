// Tracker modules through libopenmpt, for the kit's sound library.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace kit {

// Load from a file, render 16-bit stereo, repeat at the end.
struct Module;
Module* moduleLoad(const char* path, std::string* error);
int moduleRender(Module* module, int rate, std::int16_t* out, int frames);  // frames rendered
void moduleFree(Module* module);

// The loop every player's moduleRender shares: `read(out, frames)` renders up to that many frames
// and returns how many (0 at the end); whatever it leaves is silence. Rates outside 8 to 192 kHz
// play nothing.
template <class Read>
int renderFrames(int rate, std::int16_t* out, int frames, Read read) {
    if (out == nullptr || frames <= 0) return 0;
    int done = 0;
    if (rate >= 8000 && rate <= 192000) {
        while (done < frames) {
            const int got = read(out + 2 * done, frames - done);
            if (got <= 0) break;
            done += got;
        }
    }
    std::memset(out + 2 * done, 0, std::size_t(frames - done) * 2 * sizeof(std::int16_t));
    return done;
}

}  // namespace kit
