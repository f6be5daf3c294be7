// Fuzz target: any file as "Brimvale2.mod" through the sound library as the program drives it:
// start-up, init, background play, MIDASloadModule, play, a little of the music pulled, close.
#include <cstdint>
#include <cstdlib>

#include "backend/backend.h"
#include "fuzz/fuzz_input.h"
#include "kitinternal.h"
#include "midas.h"
#include "services/objects.h"
#include "sound/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        kit::selectBackend("headless");
        return true;
    }();
    (void)ready;
    const std::string path = fuzz::writeInput(data, size, "Brimvale2.mod");
    if (MIDASstartup() != 1 || MIDASinit() != 1) std::abort();
    MIDASstartBackgroundPlay(0);
    const MIDASmodule module = MIDASloadModule(path.c_str());
    if (module != 0) {
        if (MIDASplayModule(module, 1) == 0) std::abort();
        static std::int16_t samples[2 * 256];
        sound::pullSamples(nullptr, samples, 256);
    }
    MIDASstopBackgroundPlay();
    MIDASclose();
    if (kit::liveObjects("module") != 0 || kit::liveObjects("audio") != 0) std::abort();
    return 0;
}
