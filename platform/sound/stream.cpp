#include "sound/stream.h"

#include <algorithm>

#include "backend/module.h"
#include "kitinternal.h"
#include "services/objects.h"

namespace sound {
namespace {

// Written on the program's thread under the audio lock, read by the pull.
bool open = false;
bool background = false;
kit::Module* playing = nullptr;

// Runs `change` so that the pull never sees it half done. Without a stream nothing pulls.
template <typename Change>
void underLock(Change change) {
    if (!open) {
        change();
        return;
    }
    kit::backend().lockAudio();
    change();
    kit::backend().unlockAudio();
}

}  // namespace

bool openStream() {
    if (open) return true;
    background = false;
    playing = nullptr;
    // Set before the backend starts pulling, so the first pull already sees silence.
    if (!kit::backend().openAudio(kRate, pullSamples, nullptr)) return false;
    open = true;
    kit::countObject("audio", +1);
    return true;
}

void closeStream() {
    if (!open) return;
    kit::backend().closeAudio();
    open = false;
    background = false;
    playing = nullptr;
    kit::countObject("audio", -1);
}

bool streamOpen() { return open; }

void setBackgroundPlay(bool on) {
    underLock([on] { background = on; });
}

void setPlayingModule(kit::Module* module) {
    underLock([module] { playing = module; });
}

void pullSamples(void*, std::int16_t* out, int frames) {
    if (frames <= 0) return;
    int done = 0;
    if (background && playing) done = std::max(0, kit::moduleRender(playing, kRate, out, frames));
    // A module that has ended (or none at all) is heard as silence.
    std::fill(out + 2 * done, out + 2 * frames, std::int16_t{0});
}

}  // namespace sound
