// quill-modgen SCORE OUT.mod: turns a text score into a ProTracker module, synthesising every
// instrument. The same score always gives the same bytes.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "modfile.h"
#include "score.h"
#include "synth.h"

// Exit status 2 means wrong arguments, 1 a failure while reading, synthesising or writing, and 0
// success.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: quill-modgen SCORE OUT.mod\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "quill-modgen: cannot read %s\n", argv[1]);
        return 1;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    modgen::Song song;
    std::string error;
    if (!modgen::readScore(text, &song, &error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    // Sized like the instrument list and filled by the same index, because writeModule pairs
    // samples[i] with instruments[i].
    std::vector<modgen::Sample> samples(song.instruments.size());
    for (std::size_t i = 0; i < song.instruments.size(); ++i) {
        if (!modgen::synthesize(song.instruments[i].voice, &samples[i])) {
            std::fprintf(stderr, "%s: no voice \"%s\"\n", argv[1], song.instruments[i].voice.c_str());
            return 1;
        }
    }
    std::vector<std::uint8_t> bytes;
    if (!modgen::writeModule(song, samples, &bytes, &error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    // Opened only once all bytes are ready, so a bad score does not truncate an existing module.
    // Binary mode keeps bytes equal to a newline from being translated.
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open or write leaves the stream in a failed state, so this one test after the flush
    // reports those too.
    if (!out.flush()) {
        std::fprintf(stderr, "quill-modgen: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
