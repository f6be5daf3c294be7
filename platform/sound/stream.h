// The sound library's output: one audio stream from the backend and what the audio thread plays
// into it. The pull runs on the audio thread (sdl) or at the virtual clock's pace (headless); every
// change that it can see is made under the backend's audio lock.
#pragma once
#include <cstdint>

#include "backend/backend.h"
#include "backend/module.h"

namespace sound {

constexpr int kRate = 44100;

// Opens the stream at kRate; it pulls silence until background play runs with a module. False when
// the backend has no stream to give.
bool openStream();
void closeStream();
bool streamOpen();

// Background play on or off: while off, the stream pulls silence and the module stands still.
void setBackgroundPlay(bool on);
// The module heard from now on, or none. The caller keeps ownership; it must set another (or none)
// before freeing the one that plays.
void setPlayingModule(kit::Module* module);

// The stream's pull: `frames` frames of 16-bit stereo at kRate into `out`.
void pullSamples(void* user, std::int16_t* out, int frames);

}  // namespace sound
