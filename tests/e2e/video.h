// A video file read back through FFmpeg's libraries, as a player would: its streams' spans and the
// first picture decoded.
#pragma once
#ifdef QUILL_HAVE_FFMPEG
#include <filesystem>
#include <string>

#include "tests/e2e/image.h"

namespace e2e {

struct StreamSpan {
    std::string codec;
    int packets = 0;
    double start = 0, end = 0;  // seconds: the first sample shown or heard, the end of the last
};

struct Decoded {
    bool ok = false;
    int width = 0, height = 0;  // as coded
    int frames = 0;             // decoded pictures
    StreamSpan video, audio;
    Image first;  // the first picture as RGB
};

// Reads the file through libavformat and decodes its pictures; ok is false when it cannot be opened.
Decoded decode(const std::filesystem::path& path);

}  // namespace e2e
#endif
