// Whether a module file is whole. The player is lenient and plays a ProTracker-family module whose
// end is missing (as silence); the sound library refuses such a file, as it refuses any file it
// cannot read in full.
#pragma once
#include <string>

namespace sound {

// False when the file carries a ProTracker-family header (31 samples, a 4-letter tag such as
// "M.K." at byte 1080) and is shorter than the patterns and sample data that the header announces.
// Files of other formats are left to the player to judge. Judged on the bytes already read, so that
// what is checked is what is played.
bool moduleFileWhole(const std::string& bytes);

}  // namespace sound
