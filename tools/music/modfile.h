// Writes a song and its samples as a 4-channel ProTracker module ("M.K.").
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "song.h"

namespace modgen {

// samples[i] belongs to song.instruments[i]. False (with the reason) when something does not fit
// the format: a sample over 128 KiB, more than 64 patterns, a speed or tempo with no free effect
// slot on the first row.
bool writeModule(const Song& song, const std::vector<Sample>& samples, std::vector<std::uint8_t>* out,
                 std::string* error);

}  // namespace modgen
