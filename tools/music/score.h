// Reads a score: the readable text form of a song (the notation is described at the top of
// brimvale.score). Tracks are named runs of rows; a pattern puts one track sequence in each channel.
#pragma once
#include <string>

#include "song.h"

namespace modgen {

// Parses `text`; on failure returns false with "line N: reason" in *error.
bool readScore(const std::string& text, Song* song, std::string* error);

}  // namespace modgen
