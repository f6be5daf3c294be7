// The instruments, synthesised from nothing but oscillators and a noise generator. Pitch: a tonal
// voice plays middle C (C4) at the tracker note C-2 (lead, bell), C3 (pad chords) or C2 (bass);
// drums are made for the note C-3 (kick, snare, boom) or A-3 (hat, crash). Every voice is the same on every
// run: integer noise and fixed formulas only.
#pragma once
#include <string>

#include "song.h"

namespace modgen {

// The sample of a voice: lead, bass, padmajor, padminor, bell, kick, snare, hat, crash, boom.
// False for an unknown voice.
bool synthesize(const std::string& voice, Sample* sample);

}  // namespace modgen
